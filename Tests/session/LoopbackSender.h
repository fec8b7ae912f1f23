#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cmachine::testing
{
/** A UDP socket on one loopback address (127.0.0.1, 127.0.0.2, ...): the
    renderer or a stranger on this computer, as the engines see them. */
class LoopbackSender
{
public:
    /** Bound to 127.0.0.<lastByte> on a port the system picks. */
    explicit LoopbackSender (int lastByte);
    ~LoopbackSender();

    LoopbackSender (const LoopbackSender&) = delete;
    LoopbackSender& operator= (const LoopbackSender&) = delete;

    bool isOpen() const noexcept;
    bool send (std::uint16_t port, const void* data, std::size_t size) const;
    bool send (std::uint16_t port, const std::string& text) const { return send (port, text.data(), text.size()); }

    /** The sender's address as an engine sees it: IPv4, network byte order. */
    std::uint32_t address() const noexcept { return boundAddress; }

private:
    std::intptr_t handle;
    std::uint32_t boundAddress = 0;
};
} // namespace cmachine::testing
