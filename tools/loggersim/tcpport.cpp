/*
 * Simulates a serial device server on a loopback TCP port that serves one client at a time, either
 * as raw bytes or as telnet with COM-PORT-OPTION negotiation. Each chunk from recv is stamped with
 * a due time in m_inHeld, and Deliver hands on the chunks that have fallen due, decoding telnet
 * when the protocol is Rfc2217. Outgoing bytes pass through Emit into m_outHeld, or straight into
 * m_out when there is no delay, and Flush moves due chunks into m_out and sends without blocking.
 * New connections are accepted only when HasClient or ReadAvailable runs, and one epoll descriptor
 * watching both sockets lets the caller's loop wake for either.
 */
#include "tcpport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>

namespace fennmere {

namespace {

// WILL to DONT are the contiguous codes 251 to 254, which Decode relies on when it tests byte >=
// WILL after IAC has been handled.
constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr uint8_t kBinary = 0, kSuppressGoAhead = 3, kComPort = 44;
// A client that does not read gets no more than this queued for it.
constexpr std::size_t kOutLimit = 64 * 1024;

// Reads errno when it throws, so it must be called straight after the failing call, before
// anything else can change errno.
[[noreturn]] void ThrowErrno(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// For example, Command(DO, kBinary) yields the three bytes 255, 253, 0.
std::string Command(uint8_t verb, uint8_t option)
{
    return {static_cast<char>(IAC), static_cast<char>(verb), static_cast<char>(option)};
}

// Level-triggered read interest, so the loop keeps waking while a connection or data still waits.
void Watch(int poll, int fd)
{
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (::epoll_ctl(poll, EPOLL_CTL_ADD, fd, &event) != 0) ThrowErrno("epoll_ctl");
}

}  // namespace

CTcpPort::CTcpPort(ETcpProtocol protocol, uint16_t port, long startRate, std::chrono::milliseconds delay)
    : m_protocol(protocol), m_nStartBaud(startRate), m_delay(delay), m_nClientBaud(startRate)
{
    // Non-blocking, so accept4 in TakeConnections fails instead of waiting when no connection is
    // pending.
    m_listen.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!m_listen.IsOpen()) ThrowErrno("socket");
    const int on = 1;
    ::setsockopt(m_listen.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listen.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ThrowErrno("bind");
    if (::listen(m_listen.Get(), 8) != 0) ThrowErrno("listen");
    socklen_t length = sizeof address;
    if (::getsockname(m_listen.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) ThrowErrno("getsockname");
    m_strName = std::string(protocol == ETcpProtocol::Rfc2217 ? "rfc2217" : "socket") + "://127.0.0.1:" +
                std::to_string(ntohs(address.sin_port));
    m_poll.Reset(::epoll_create1(EPOLL_CLOEXEC));
    if (!m_poll.IsOpen()) ThrowErrno("epoll_create1");
    Watch(m_poll.Get(), m_listen.Get());
}

// The first waiting connection becomes the client; any other is told the
// port is taken and closed.
void CTcpPort::TakeConnections()
{
    if (!m_listen.IsOpen()) return;
    for (;;) {
        // Drains every pending connection; the loop ends when accept4 fails, as it does once none
        // wait.
        CUniqueFd connection(::accept4(m_listen.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!connection.IsOpen()) return;
        if (m_client.IsOpen()) {
            // The notice is sent with MSG_DONTWAIT and its result is ignored, so a full buffer
            // simply drops it.
            static constexpr std::string_view kBusy = "Port already in use\r\n";
            (void)!::send(connection.Get(), kBusy.data(), kBusy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            continue;
        }
        const int on = 1;
        ::setsockopt(connection.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        m_client = std::move(connection);
        Watch(m_poll.Get(), m_client.Get());
        // A new client starts from the constructor's rate and a fresh parse state; the data size,
        // parity, stop size and control settings keep their last values.
        m_nClientBaud = m_nStartBaud;
        m_parse = EParse::Data;
        m_bAfterCr = m_himBinary = m_himComPort = m_bClientClosed = false;
        if (m_protocol == ETcpProtocol::Rfc2217) {
            // Offers as a device server makes them: binary both ways, no go-ahead.
            m_usBinary = m_usSga = true;
            // With a delay, these offers are held like any other output.
            Emit(Command(WILL, kBinary) + Command(DO, kBinary) + Command(WILL, kSuppressGoAhead));
            Flush();
        }
    }
}

void CTcpPort::DropClient()
{
    if (!m_client.IsOpen()) return;
    // Once the client's close has been seen, ReadAvailable has already removed it from epoll.
    if (!m_bClientClosed) ::epoll_ctl(m_poll.Get(), EPOLL_CTL_DEL, m_client.Get(), nullptr);
    m_client.Reset();
    // Drops queued output and undue input, so a later client never receives them.
    DiscardUnread();
}

void CTcpPort::DiscardUnread()
{
    m_out.clear();
    m_outHeld.clear();
    m_inHeld.clear();
    m_nHeldOut = 0;
}

void CTcpPort::Emit(std::string bytes)
{
    if (m_delay.count() == 0) {
        m_out += bytes;
        return;
    }
    // Counts held bytes, so WriteSome can cap m_out plus held output against kOutLimit.
    m_nHeldOut += bytes.size();
    m_outHeld.push_back({std::chrono::steady_clock::now() + m_delay, std::move(bytes)});
}

std::optional<std::chrono::steady_clock::time_point> CTcpPort::WakeAt() const
{
    // Each queue is in due order because every entry gets now plus the same delay. nullopt means
    // nothing is timed.
    std::optional<CTime> wake;
    if (!m_outHeld.empty()) wake = m_outHeld.front().m_due;
    if (!m_inHeld.empty() && (!wake || m_inHeld.front().m_due < *wake)) wake = m_inHeld.front().m_due;
    return wake;
}

bool CTcpPort::Deliver(std::string& into, bool& any)
{
    const CTime now = std::chrono::steady_clock::now();
    while (!m_inHeld.empty() && m_inHeld.front().m_due <= now) {
        const std::size_t before = into.size();
        if (m_protocol == ETcpProtocol::Rfc2217)
            Decode(m_inHeld.front().m_strBytes, into);
        else
            into += m_inHeld.front().m_strBytes;
        // any becomes true only when bytes reach into; a chunk made only of negotiation leaves it
        // false.
        any = any || into.size() > before;
        m_inHeld.pop_front();
    }
    // Returns false only once the close has been seen and every byte sent before it has been
    // handed on, so the end of file arrives a delay after the data, like the data itself.
    return !(m_bClientClosed && m_inHeld.empty());
}

bool CTcpPort::HasClient()
{
    TakeConnections();
    return m_client.IsOpen();
}

EReadResult CTcpPort::ReadAvailable(std::string& into)
{
    TakeConnections();
    if (!m_client.IsOpen()) return EReadResult::NoClient;
    bool any = false;
    char buffer[4096];
    // Reads until EAGAIN. Each chunk is held for m_delay; with no delay it falls due at once.
    while (!m_bClientClosed) {
        const ssize_t n = ::recv(m_client.Get(), buffer, sizeof buffer, 0);
        if (n > 0) {
            m_inHeld.push_back({std::chrono::steady_clock::now() + m_delay,
                                std::string(buffer, static_cast<std::size_t>(n))});
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // Closed by the client, or reset: what it sent before still comes.
        m_bClientClosed = true;
        ::epoll_ctl(m_poll.Get(), EPOLL_CTL_DEL, m_client.Get(), nullptr);
    }
    // Flush also sends answers that Decode queued. Example: with a 100 ms delay, a client sends
    // data and closes, and the close is seen at once. Once the data falls due, Deliver hands it on
    // and returns false, so the client is dropped and Data is returned. The next call returns
    // NoClient.
    if (Deliver(into, any) && Flush()) return any ? EReadResult::Data : EReadResult::Empty;
    DropClient();
    return any ? EReadResult::Data : EReadResult::NoClient;
}

bool CTcpPort::Flush()
{
    const CTime now = std::chrono::steady_clock::now();
    while (!m_outHeld.empty() && m_outHeld.front().m_due <= now) {
        m_nHeldOut -= m_outHeld.front().m_strBytes.size();
        m_out += m_outHeld.front().m_strBytes;
        m_outHeld.pop_front();
    }
    // Whatever the kernel does not take stays at the front of m_out for the next Flush.
    while (!m_out.empty() && m_client.IsOpen()) {
        const ssize_t n = ::send(m_client.Get(), m_out.data(), m_out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            m_out.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A full socket buffer (EAGAIN) is not an error and the rest waits; any other failure or a
        // zero result returns false.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

long CTcpPort::WriteSome(std::string_view bytes)
{
    if (!m_client.IsOpen()) return -1;
    if (!Flush()) return -1;
    // Returning 0 is backpressure: 60 KiB unsent plus 4 KiB held reaches the limit, and nothing
    // more is taken until the client reads. The check comes before adding, so one call may push
    // the total past the limit.
    if (m_out.size() + m_nHeldOut >= kOutLimit) return 0;
    std::string wire;
    // The return value counts the caller's bytes, not the wire's: three bytes including a 255
    // become four on the wire, and 3 is returned.
    for (char c : bytes) {
        wire += c;
        if (m_protocol == ETcpProtocol::Rfc2217 && static_cast<uint8_t>(c) == IAC) wire += c;
    }
    Emit(std::move(wire));
    return Flush() ? static_cast<long>(bytes.size()) : -1;
}

void CTcpPort::Close()
{
    DropClient();
    // The listening socket leaves epoll before it is reset; m_poll itself stays open.
    if (m_listen.IsOpen()) ::epoll_ctl(m_poll.Get(), EPOLL_CTL_DEL, m_listen.Get(), nullptr);
    m_listen.Reset();
}

void CTcpPort::Decode(std::string_view bytes, std::string& into)
{
    for (char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        // m_parse persists across calls, so a sequence split between two recv chunks still
        // decodes.
        switch (m_parse) {
            case EParse::Data:
                if (byte == IAC) {
                    m_parse = EParse::Iac;
                } else if (!(m_bAfterCr && byte == 0 && !m_himBinary)) {
                    into += c;  // a NUL after CR is padding unless the client sends binary
                }
                m_bAfterCr = byte == '\r';
                break;
            case EParse::Iac:
                m_parse = EParse::Data;
                // An escaped 255 passes as data; other two-byte commands are dropped.
                if (byte == IAC) {
                    into += c;
                } else if (byte >= WILL) {
                    m_nVerb = byte;
                    m_parse = EParse::Verb;
                } else if (byte == SB) {
                    m_sub.clear();
                    m_parse = EParse::Sub;
                }
                break;
            case EParse::Verb:
                m_parse = EParse::Data;
                // Answers go out through the Flush at the end of Decode.
                Verb(m_nVerb, byte);
                break;
            case EParse::Sub:
                if (byte == IAC)
                    m_parse = EParse::SubIac;
                else
                    m_sub += c;
                break;
            case EParse::SubIac:
                if (byte == SE) {
                    m_parse = EParse::Data;
                    SubNegotiation();
                } else {
                    m_sub += c;  // IAC IAC inside: one 255
                    m_parse = EParse::Sub;
                }
                break;
        }
    }
    // Sends negotiation answers at once, or holds them until they are due when there is a delay.
    Flush();
}

// Answers only what changes an option's state, so that no loop of
// confirmations starts.
void CTcpPort::Verb(uint8_t verb, uint8_t option)
{
    // Handles binary and COM-PORT-OPTION from the client, and binary and suppress-go-ahead from
    // this side. Example: a first WILL 44 sets m_himComPort and is answered IAC DO 44, while a
    // repeated WILL 44 gets no reply. An unknown WILL or DO is refused every time; an unknown WONT
    // or DONT needs no answer.
    switch (verb) {
        case WILL: {
            bool* state = option == kBinary ? &m_himBinary : option == kComPort ? &m_himComPort : nullptr;
            if (state == nullptr) {
                Emit(Command(DONT, option));
            } else if (!*state) {
                *state = true;
                Emit(Command(DO, option));
            }
            break;
        }
        case WONT: {
            bool* state = option == kBinary ? &m_himBinary : option == kComPort ? &m_himComPort : nullptr;
            if (state != nullptr && *state) {
                *state = false;
                Emit(Command(DONT, option));
            }
            break;
        }
        case DO: {
            bool* state = option == kBinary ? &m_usBinary : option == kSuppressGoAhead ? &m_usSga : nullptr;
            if (state == nullptr) {
                Emit(Command(WONT, option));
            } else if (!*state) {
                *state = true;
                Emit(Command(WILL, option));
            }
            break;
        }
        case DONT: {
            bool* state = option == kBinary ? &m_usBinary : option == kSuppressGoAhead ? &m_usSga : nullptr;
            if (state != nullptr && *state) {
                *state = false;
                Emit(Command(WONT, option));
            }
            break;
        }
        // Decode passes only the codes 251 to 254, so this branch does not run.
        default:
            break;
    }
}

// COM-PORT-OPTION from the client: a setting (0 asks for the current one)
// is taken and answered with the value now in use, code plus 100.
void CTcpPort::SubNegotiation()
{
    // m_sub[0] is the option code; subnegotiations for other options are ignored.
    if (m_sub.size() < 2 || static_cast<uint8_t>(m_sub[0]) != kComPort) return;
    const auto command = static_cast<uint8_t>(m_sub[1]);
    const std::string_view value = std::string_view(m_sub).substr(2);
    auto setByte = [&](uint8_t& setting) {
        // A zero or wrongly sized value acts as a query: the setting is unchanged and its current
        // value is returned.
        if (value.size() == 1 && value[0] != 0) setting = static_cast<uint8_t>(value[0]);
        Answer(command, std::string(1, static_cast<char>(setting)));
    };
    switch (command) {
        case 1: {  // SET-BAUDRATE, four bytes, network order
            if (value.size() != 4) return;
            uint32_t baud = 0;
            // Assembled big-endian: the bytes 00 00 25 80 give 9600.
            for (char c : value) baud = baud << 8 | static_cast<uint8_t>(c);
            if (baud != 0) m_nClientBaud = static_cast<long>(baud);
            std::string answer;
            // The rate in use is answered in network order, whether or not it was just set.
            for (int shift = 24; shift >= 0; shift -= 8)
                answer += static_cast<char>(static_cast<uint32_t>(m_nClientBaud) >> shift & 0xff);
            Answer(command, answer);
            break;
        }
        case 2:
            setByte(m_nDataSize);
            break;
        case 3:
            setByte(m_nParity);
            break;
        case 4:
            setByte(m_nStopSize);
            break;
        case 5:
            setByte(m_nControl);
            break;
        // The value is echoed unchanged for any other command code.
        default:  // purge, notification masks, flow: taken as they are
            Answer(command, value);
            break;
    }
}

void CTcpPort::Answer(uint8_t command, std::string_view value)
{
    std::string answer = Command(SB, kComPort);
    // The server's answer code is the client's plus 100: SET-BAUDRATE 1 is answered as 101.
    answer += static_cast<char>(command + 100);
    for (char c : value) {
        answer += c;
        // Doubling 255 inside the value keeps IAC SE as the only terminator.
        if (static_cast<uint8_t>(c) == IAC) answer += c;
    }
    answer += static_cast<char>(IAC);
    answer += static_cast<char>(SE);
    Emit(std::move(answer));
}

}  // namespace fennmere
