// A logger on a TCP port of the loopback address, as a serial device server
// presents one: raw (the bytes of the line, the line's rate fixed) or RFC
// 2217 (telnet with COM-PORT-OPTION: the client sets the rate, and the byte
// 255 is doubled both ways). One client at a time; a second connection while
// one is served hears "Port already in use" and is closed, as ser2net does.
// A delay makes the port a slow link: every byte reaches the other end that
// long after it was sent, both ways, and so does the client's closing.
// Single-threaded use.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "simport.h"
#include "uniquefd.h"

namespace fennmere {

enum class ETcpProtocol { Raw, Rfc2217 };

class CTcpPort final : public CSimPort {
public:
    // Listens on 127.0.0.1:port (0: any free port; the name tells which).
    // Throws std::system_error on failure.
    CTcpPort(ETcpProtocol protocol, uint16_t port, long startRate,
             std::chrono::milliseconds delay = std::chrono::milliseconds(0));

    const std::string& DevicePath() const override { return m_strName; }
    int PollFd() const override { return m_poll.Get(); }
    bool HasClient() override;
    long ClientBaud() const override { return m_nClientBaud; }
    EReadResult ReadAvailable(std::string& into) override;
    long WriteSome(std::string_view bytes) override;
    void DiscardUnread() override;
    void Close() override;
    std::optional<std::chrono::steady_clock::time_point> WakeAt() const override;

private:
    using CTime = std::chrono::steady_clock::time_point;
    struct CHeld {
        CTime m_due;
        std::string m_strBytes;
    };

    void TakeConnections();
    // Queues bytes for the client, after the delay.
    void Emit(std::string bytes);
    // Hands on what has come and fallen due; false once the client has gone.
    bool Deliver(std::string& into, bool& any);
    void DropClient();
    // Sends what waits in m_out; false on a hard error.
    bool Flush();
    // Telnet: data bytes to into, negotiation answered.
    void Decode(std::string_view bytes, std::string& into);
    void Verb(uint8_t verb, uint8_t option);
    void SubNegotiation();
    void Answer(uint8_t command, std::string_view value);

    ETcpProtocol m_protocol;
    long m_nStartBaud;
    std::chrono::milliseconds m_delay;
    CUniqueFd m_listen;
    CUniqueFd m_client;
    CUniqueFd m_poll;  // epoll over both, so a waiting connection wakes the loop
    std::string m_strName;
    std::string m_out;  // bytes due, not yet sent (escaped)
    std::deque<CHeld> m_outHeld;  // bytes for the client, not yet due
    std::deque<CHeld> m_inHeld;   // bytes from the client, not yet due
    std::size_t m_nHeldOut = 0;
    bool m_bClientClosed = false;  // its end of file is on its way

    // The client's side of the line.
    long m_nClientBaud = 0;
    uint8_t m_nDataSize = 8;
    uint8_t m_nParity = 1;
    uint8_t m_nStopSize = 1;
    uint8_t m_nControl = 1;

    // Telnet state.
    enum class EParse : uint8_t { Data, Iac, Verb, Sub, SubIac };
    EParse m_parse = EParse::Data;
    uint8_t m_nVerb = 0;
    bool m_bAfterCr = false;
    bool m_himBinary = false;   // the client sends binary
    bool m_usBinary = false;    // we send binary
    bool m_usSga = false;
    bool m_himComPort = false;  // the client uses COM-PORT-OPTION
    std::string m_sub;
};

}  // namespace fennmere
