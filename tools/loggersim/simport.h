// The logger's end of the line to its client: a pseudo-terminal (CPtyPort) or
// a TCP port on the loopback address (CTcpPort). The simulator's loop and the
// transmitter see only this.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace fennmere {

enum class EReadResult { Data, Empty, NoClient };

class CSimPort {
public:
    virtual ~CSimPort() = default;

    // What a client names to reach the logger: a device path or a port name.
    virtual const std::string& DevicePath() const = 0;
    // Readable while a client is there and has sent something (or gone).
    virtual int PollFd() const = 0;

    // Whether a client holds the line right now (a TCP port takes a waiting
    // connection here).
    virtual bool HasClient() = 0;
    // The rate the client's side of the line runs at, 0 when it is not a
    // standard rate.
    virtual long ClientBaud() const = 0;

    // Appends whatever has arrived. NoClient: the last client has gone
    // (bytes it sent before are still delivered first).
    virtual EReadResult ReadAvailable(std::string& into) = 0;
    // Writes as much as the line takes without blocking; returns the number
    // of bytes taken (0 when it is full), -1 on a hard error.
    virtual long WriteSome(std::string_view bytes) = 0;
    // Throws away what an earlier client left unread, so the next one starts
    // with an empty input queue, as after reopening a real port.
    virtual void DiscardUnread() = 0;
    // Ends the line: a client that holds it sees a hang-up.
    virtual void Close() = 0;
    // When bytes held back on the way (a slow link) fall due; nothing when
    // none are.
    virtual std::optional<std::chrono::steady_clock::time_point> WakeAt() const { return std::nullopt; }
};

}  // namespace fennmere
