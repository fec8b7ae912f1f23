#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace cmachine
{

/** Writes one OSC 1.0 message into a buffer of its own, without allocating:
    the address, the type tags and the arguments, each padded with zeros to a
    multiple of four bytes, big-endian, as juce::OSCSender writes them.

    The address is built in pieces (text and whole numbers), then the
    arguments are added; at most one of them may be a string. A tick sends thousands of these with 128 instances;
    juce::OSCMessage parses its address into a pattern and allocates for it,
    for the argument list and for the stream that encodes it, which took as
    long as the send itself. A message that does not fit is marked as such and
    is not sent. */
class OscMessageWriter
{
public:
    static constexpr std::size_t maxAddressLength = 96;
    static constexpr std::size_t maxArguments = 4;
    /** Room for a name of 128 characters of four UTF-8 bytes each. */
    static constexpr std::size_t maxStringLength = 512;
    static constexpr std::size_t maxDatagramSize = 640;

    using Datagram = std::array<std::uint8_t, maxDatagramSize>;

    OscMessageWriter& appendToAddress (std::string_view text) noexcept;
    OscMessageWriter& appendToAddress (int number) noexcept;

    OscMessageWriter& addFloat32 (float value) noexcept;
    OscMessageWriter& addInt32 (std::int32_t value) noexcept;

    /** A string argument of at most maxStringLength bytes, without zero bytes. */
    OscMessageWriter& addString (std::string_view text) noexcept;

    /** The address written so far. */
    std::string_view getAddress() const noexcept;

    /** Writes the datagram into the buffer and returns its size; nothing is
        written and 0 returned for a message that did not fit. */
    std::size_t writeDatagram (Datagram& datagram) const noexcept;

private:
    std::array<char, maxAddressLength> address {};
    std::size_t addressLength = 0;
    std::array<char, maxArguments> typeTags {};
    std::array<std::uint32_t, maxArguments> argumentWords {};
    std::size_t argumentCount = 0;
    // Left uninitialised: only the string's own bytes are ever read, and a
    // tick writes thousands of messages without one.
    std::array<char, maxStringLength> stringArgument;
    std::size_t stringLength = 0;
    bool hasString = false;
    bool overflowed = false;

    void addArgument (char typeTag, std::uint32_t word) noexcept;
};

} // namespace cmachine
