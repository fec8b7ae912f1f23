#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace cmachine
{

/** Packs OSC messages into one OSC 1.0 bundle of at most largestBundle bytes,
    without allocating: "#bundle", the time tag "immediately", then each
    message after its size. 1,400 bytes fit one Ethernet packet with the IP
    and UDP headers, so that a bundle is never split into fragments, of which
    losing one loses all. */
class OscBundleWriter
{
public:
    static constexpr std::size_t largestBundle = 1400;
    static constexpr std::size_t headerSize = 16;

    /** Adds the message; false, and nothing added, when the bundle has no room for it. */
    bool add (const std::uint8_t* message, std::size_t size) noexcept;

    bool isEmpty() const noexcept { return messageCount == 0; }
    int getMessageCount() const noexcept { return messageCount; }

    /** The bundle's bytes so far; valid until the next add() or clear(). */
    const std::uint8_t* getData() const noexcept { return bytes.data(); }
    std::size_t getSize() const noexcept { return size; }

    void clear() noexcept;

private:
    std::array<std::uint8_t, largestBundle> bytes {};
    std::size_t size = 0;
    int messageCount = 0;
};

} // namespace cmachine
