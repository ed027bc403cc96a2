// Network port names, the telnet layer of RFC 2217, and the network port
// against a scripted server in virtual time, as tables.
#include <gtest/gtest.h>

#include <cstdlib>

#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fakeclock.h"
#include "link/networkname.h"
#include "link/networkport.h"
#include "link/portnames.h"
#include "link/serialexception.h"
#include "link/serialport.h"
#include "link/telnetcodec.h"

namespace fennmere {
namespace {

TEST(NetworkPortTest, NamesAreReadOrRefusedWithAReason)
{
    struct CRow {
        const char* m_pszName;
        std::optional<CNetworkAddress> m_address;
        const char* m_pszWhy;  // part of the error
    };
    using P = ENetworkProtocol;
    const std::vector<CRow> rows{
        {"rfc2217://loggers.example:4001", CNetworkAddress{P::Rfc2217, "loggers.example", 4001}, ""},
        {"SOCKET://10.0.0.7:23", CNetworkAddress{P::Raw, "10.0.0.7", 23}, ""},
        {"socket://[fe80::1%eth0]:4002", CNetworkAddress{P::Raw, "fe80::1%eth0", 4002}, ""},
        {"socket://::1:4002", std::nullopt, "brackets"},
        {"socket://[::1]4002", std::nullopt, "no port"},
        {"rfc2217://host", std::nullopt, "no port"},
        {"rfc2217://:4001", std::nullopt, "no host"},
        {"rfc2217://host:0", std::nullopt, "1 to 65535"},
        {"rfc2217://host:65536", std::nullopt, "1 to 65535"},
        {"rfc2217://host:40x", std::nullopt, "1 to 65535"},
        {"rfc2217://ho st:1", std::nullopt, "not a host"},
        {"COM3", std::nullopt, nullptr},
        {"/dev/ttyUSB0", std::nullopt, nullptr},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.m_pszName);
        std::string error;
        EXPECT_EQ(ParseNetworkPortName(row.m_pszName, &error), row.m_address);
        EXPECT_EQ(IsNetworkPortName(row.m_pszName), row.m_pszWhy != nullptr);
        if (row.m_pszWhy == nullptr || row.m_address) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_NE(error.find(row.m_pszWhy), std::string::npos) << error;
        }
    }

    // A numbered port may stand for a network port; only a raw one keeps its rate.
    ::setenv("FENNMERE_COM9", "socket://10.0.0.7:23", 1);
    EXPECT_EQ(NetworkPortFor("COM9"), "socket://10.0.0.7:23");
    EXPECT_TRUE(KeepsItsRate("COM9"));
    EXPECT_TRUE(KeepsItsRate("socket://h:1"));
    EXPECT_FALSE(KeepsItsRate("rfc2217://h:1"));
    EXPECT_FALSE(KeepsItsRate("/dev/ttyUSB0"));
    EXPECT_EQ(NetworkPortFor("COM8"), "");
    ::unsetenv("FENNMERE_COM9");
}

constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;

std::string Bytes(std::initializer_list<int> bytes)
{
    std::string out;
    for (int byte : bytes) out += static_cast<char>(byte);
    return out;
}

TEST(NetworkPortTest, TelnetNegotiatesEscapesAndReadsAnswers)
{
    CTelnetCodec codec;
    EXPECT_EQ(codec.Greeting(), Bytes({IAC, WILL, 0, IAC, DO, 0, IAC, DO, 3, IAC, WILL, 44}));

    struct CRow {
        const char* m_pszWhat;
        std::string m_received;
        std::string m_data;
        std::string m_reply;
    };
    const std::vector<CRow> rows{
        // Answers to our offers need no reply; an unknown option is refused.
        {"agreed", Bytes({IAC, DO, 0, IAC, WILL, 0, IAC, WILL, 3, IAC, DO, 44}), "", ""},
        {"unknown", Bytes({IAC, DO, 24, IAC, WILL, 1}), "", Bytes({IAC, WONT, 24, IAC, DONT, 1})},
        // Data: a doubled 255 is one byte; a command split between reads.
        {"data", Bytes({'O', 'K', IAC, IAC, '\r', '\n', IAC}), Bytes({'O', 'K', 255, '\r', '\n'}), ""},
        {"split", Bytes({241, 'x'}), "x", ""},
        // The server's answer to SET-BAUDRATE 9600 and to SET-PARITY EVEN.
        {"answers", Bytes({IAC, SB, 44, 101, 0, 0, 0x25, 0x80, IAC, SE, IAC, SB, 44, 103, 3, IAC, SE}), "", ""},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.m_pszWhat);
        std::string data, reply;
        codec.Receive(row.m_received, data, reply);
        EXPECT_EQ(data, row.m_data);
        EXPECT_EQ(reply, row.m_reply);
    }
    EXPECT_TRUE(codec.ComPortAccepted());
    EXPECT_EQ(codec.Answer(EComPortCommand::SetBaudRate), 9600u);
    EXPECT_EQ(codec.Answer(EComPortCommand::SetParity), 3u);
    EXPECT_EQ(codec.Answer(EComPortCommand::SetDataSize), std::nullopt);

    // Requests: a value byte 255 is doubled as data is; binary sends a lone CR as it is.
    EXPECT_EQ(CTelnetCodec::SetBaudRate(0xFF00), Bytes({IAC, SB, 44, 1, 0, 0, IAC, IAC, 0, IAC, SE}));
    EXPECT_EQ(CTelnetCodec::SetStopSize(EStopBits::Two), Bytes({IAC, SB, 44, 4, 2, IAC, SE}));
    EXPECT_EQ(CTelnetCodec::SetParity(EParity::None), Bytes({IAC, SB, 44, 3, 1, IAC, SE}));
    EXPECT_EQ(codec.EscapeData(Bytes({'a', 255, '\r'})), Bytes({'a', IAC, IAC, '\r'}));

    // A server that refuses the serial option and binary: it is told, and
    // a lone CR goes out as CR NUL, and comes in so.
    CTelnetCodec plain;
    (void)plain.Greeting();
    std::string data, reply;
    plain.Receive(Bytes({IAC, DONT, 44, IAC, DONT, 0, IAC, WONT, 0, 'a', '\r', 0, 'b'}), data, reply);
    EXPECT_TRUE(plain.ComPortRefused());
    EXPECT_FALSE(plain.ComPortAccepted());
    EXPECT_EQ(reply, "");
    EXPECT_EQ(data, "a\rb");
    EXPECT_EQ(plain.EscapeData("Exit\r"), Bytes({'E', 'x', 'i', 't', '\r', 0}));
}

// What a server does once the client has sent expect (after the last step's):
// replies after a delay, and may close the connection then.
struct CStep {
    std::string m_expect;
    std::string m_reply;
    bool m_bClose = false;
};

// A server that follows its script from the start on every connection, its
// replies arriving a one-way delay late; the waits pass in virtual time.
class CScriptedServer final : public CNetStream {
public:
    CScriptedServer(test::CFakeClock& clock, std::vector<CStep> script, std::string& sent, int& connects)
        : m_clock(clock), m_script(std::move(script)), m_sent(sent), m_nConnects(connects)
    {
    }
    void Connect(const std::string&, uint16_t, const std::string&, std::chrono::milliseconds) override
    {
        ++m_nConnects;
        m_bOpen = true;
        m_bClosed = false;
        m_nStep = 0;
        m_nCursor = m_sent.size();
        m_due.clear();
        m_clock.Advance(kDelay * 2);  // the handshake's round trip
        Arm();
    }
    void Close() noexcept override { m_bOpen = false; }
    bool IsOpen() const override { return m_bOpen; }
    void Send(std::string_view bytes) override
    {
        m_sent += bytes;
        Arm();
    }
    // A reply comes whole, once due; nothing before the deadline is 0.
    std::size_t Receive(char* buffer, std::size_t capacity, std::optional<Clock::time_point> deadline) override
    {
        if (m_due.empty() && m_bClosed) ThrowSerialException(CSerialException(0, ESerialError::HungUp, "rfc2217://h:1"));
        if (m_due.empty() && !deadline) throw std::logic_error("a wait without limit on a silent server");
        if (m_due.empty() || (deadline && *deadline < m_due.front().m_at)) {
            AdvanceTo(*deadline);
            return 0;
        }
        const CDue next = m_due.front();
        m_due.pop_front();
        AdvanceTo(next.m_at);
        m_bClosed = next.m_bClose;
        EXPECT_LE(next.m_strBytes.size(), capacity);
        return next.m_strBytes.copy(buffer, capacity);
    }

    static constexpr std::chrono::milliseconds kDelay{150};

private:
    struct CDue {
        Clock::time_point m_at;
        std::string m_strBytes;
        bool m_bClose;
    };
    void AdvanceTo(Clock::time_point when)
    {
        if (when > m_clock.Now()) m_clock.Advance(std::chrono::ceil<std::chrono::milliseconds>(when - m_clock.Now()));
    }
    // Every step whose expected bytes have come fires, in order.
    void Arm()
    {
        while (m_nStep < m_script.size()) {
            const CStep& step = m_script[m_nStep];
            if (m_sent.size() - m_nCursor < step.m_expect.size() ||
                m_sent.compare(m_nCursor, step.m_expect.size(), step.m_expect) != 0)
                break;
            ++m_nStep;
            m_nCursor += step.m_expect.size();
            m_due.push_back({m_clock.Now() + 2 * kDelay, step.m_reply, step.m_bClose});
        }
    }

    test::CFakeClock& m_clock;
    std::vector<CStep> m_script;
    std::string& m_sent;
    int& m_nConnects;
    bool m_bOpen = false;
    bool m_bClosed = false;
    std::size_t m_nStep = 0;
    std::size_t m_nCursor = 0;
    std::deque<CDue> m_due;
};

std::string Request(int command, std::string value)
{
    return Bytes({IAC, SB, 44, command}) + value + Bytes({IAC, SE});
}

std::string Baud(uint32_t rate)
{
    return Bytes({static_cast<int>(rate >> 24), static_cast<int>(rate >> 16 & 255), static_cast<int>(rate >> 8 & 255),
                  static_cast<int>(rate & 255)});
}

// The requests a line setting of 115200 8N1 makes, each answered as asked.
std::vector<CStep> AgreeingServer(uint32_t answeredBaud = 115200)
{
    const std::string greeting = Bytes({IAC, WILL, 0, IAC, DO, 0, IAC, DO, 3, IAC, WILL, 44});
    return {
        {greeting, Bytes({IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 3, IAC, DO, 44})},
        {Request(1, Baud(115200)), Request(101, Baud(answeredBaud))},
        {Request(2, "\x08"), Request(102, "\x08")},
        {Request(3, "\x01"), Request(103, "\x01")},
        {Request(4, "\x01"), Request(104, "\x01")},
        {Request(5, "\x01"), Request(105, "\x01")},
    };
}

TEST(NetworkPortTest, OpensOverRfc2217OrSaysWhyNotAgainstAScriptedServer)
{
    const std::string greeting = Bytes({IAC, WILL, 0, IAC, DO, 0, IAC, DO, 3, IAC, WILL, 44});
    std::vector<CStep> ignoresParity = AgreeingServer();
    ignoresParity.resize(3);
    ignoresParity.push_back({Request(3, "\x01"), ""});
    struct CRow {
        const char* m_pszWhat;
        std::vector<CStep> m_script;
        const char* m_pszError;  // nullptr: opens
        long long m_nAtLeastMs;  // virtual time the open takes
        int m_nConnects;
    };
    const std::vector<CRow> rows{
        // Greeting and five settings, a round trip each.
        {"agrees", AgreeingServer(), nullptr, 6 * 300, 1},
        {"refuses the option", {{greeting, Bytes({IAC, DONT, 44})}}, "refused RFC 2217: is it a raw port?", 300, 1},
        {"a raw port", {{greeting, ""}}, "did not take up RFC 2217", 5000, 1},
        {"other rate", AgreeingServer(9600), "refused the baud rate 115200 (it answered 9600)", 3 * 300, 1},
        {"ignores parity", ignoresParity, "did not answer the parity", 3 * 300 + 5000, 1},
        // Dropped at once with a word, on every try for the busy limit.
        {"busy", {{"", "Port already in use\r\n", true}}, "is in use by another client of the server (Port already in use)", 5000, 4},
    };
    CLineSettings settings;
    settings.m_nBaudRate = 115200;
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.m_pszWhat);
        test::CFakeClock clock;
        std::string sent;
        int connects = 0;
        CNetworkPort port(std::make_unique<CScriptedServer>(clock, row.m_script, sent, connects), clock);
        std::string error;
        try {
            port.Open(CNetworkAddress{ENetworkProtocol::Rfc2217, "h", 1}, "rfc2217://h:1", settings);
        } catch (const CSerialException& e) {
            error = e.what();
        }
        if (row.m_pszError == nullptr) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(port.GetState(), settings);
        } else {
            EXPECT_NE(error.find(row.m_pszError), std::string::npos) << error;
        }
        EXPECT_GE(clock.ElapsedMs(), row.m_nAtLeastMs);
        EXPECT_LT(clock.ElapsedMs(), row.m_nAtLeastMs + 2000);
        EXPECT_GE(connects, row.m_nConnects);
    }

    // Data both ways with 255 doubled, and a rate change answered.
    test::CFakeClock clock;
    std::string sent;
    int connects = 0;
    std::vector<CStep> script = AgreeingServer();
    script.push_back({Bytes({'?', IAC, IAC, '\r'}), Bytes({'O', IAC, IAC, 'K'})});
    std::vector<CStep> slower = AgreeingServer();  // the whole line is set again
    slower[1] = {Request(1, Baud(9600)), Request(101, Baud(9600))};
    script.insert(script.end(), slower.begin() + 1, slower.end());
    CNetworkPort port(std::make_unique<CScriptedServer>(clock, script, sent, connects), clock);
    port.Open(CNetworkAddress{ENetworkProtocol::Rfc2217, "h", 1}, "rfc2217://h:1", settings);
    port.Write("?\xff\r", 3);
    char reply[8] = {};
    EXPECT_EQ(port.Read(reply, sizeof reply, CSerialTimeouts{10, 0, 1000}), 3u);
    EXPECT_EQ(std::string(reply, 3), "O\xffK");
    settings.m_nBaudRate = 9600;
    port.SetState(settings);
    EXPECT_EQ(port.GetState().m_nBaudRate, 9600u);
}

}  // namespace
}  // namespace fennmere
