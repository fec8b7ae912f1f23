#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <initializer_list>

namespace cmachine
{
#ifdef _WIN32
using SessionSocketHandle = std::uintptr_t;
#else
using SessionSocketHandle = int;
#endif

/** A non-blocking UDP socket of the computer's session, which no other
    socket may share while it is open (no address reuse; exclusive use on
    Windows), closed when destroyed. Plain sockets behind one interface:
    POSIX here, Winsock on Windows. */
class SessionSocket
{
public:
    /** 127.0.0.1 on a port the system picks: what the processes of the
        session talk to each other on. */
    static std::optional<SessionSocket> openLoopback (int receiveBufferBytes);

    /** Every IPv4 interface on this port: the renderer's report port. */
    static std::optional<SessionSocket> openOnAnyInterface (std::uint16_t port, int receiveBufferBytes);

    SessionSocket (SessionSocket&& other) noexcept;
    SessionSocket& operator= (SessionSocket&& other) noexcept;
    SessionSocket (const SessionSocket&) = delete;
    SessionSocket& operator= (const SessionSocket&) = delete;
    ~SessionSocket();

    std::uint16_t port() const noexcept { return boundPort; }

    /** Sends one datagram to 127.0.0.1 and the port; true when it all went. */
    bool sendToLoopback (std::uint16_t port, const std::uint8_t* data, std::size_t size) const;

    struct Received
    {
        std::size_t size = 0;
        std::uint32_t source = 0; ///< IPv4, network byte order
        std::uint16_t sourcePort = 0;
    };

    /** The next waiting datagram, or nothing when none waits. One larger
        than the buffer is cut to its size. */
    std::optional<Received> receive (std::uint8_t* buffer, std::size_t capacity) const;

    /** Waits until one of the sockets (the first maxWaited; a null one keeps
        its place) is readable, at most timeoutMs; a bit for each readable one,
        in their order (0 on time-out or failure). */
    static unsigned waitReadable (std::initializer_list<const SessionSocket*> sockets, int timeoutMs);

    static constexpr std::size_t maxWaited = 4;

    /** 127.0.0.1 in network byte order. */
    static std::uint32_t loopbackAddress() noexcept;

private:
    SessionSocket (SessionSocketHandle handle, std::uint16_t port) noexcept;
    static std::optional<SessionSocket> open (std::uint32_t address, std::uint16_t port, int receiveBufferBytes);

    SessionSocketHandle handle;
    std::uint16_t boundPort = 0;
};
} // namespace cmachine
