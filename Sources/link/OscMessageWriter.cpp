/*
 * Collects an address, type tags and argument values in fixed arrays, and lays them out as one OSC
 * message only when writeDatagram() is called. Numbers are held as 32-bit words in argument order,
 * while the one string has its own buffer and just a tag in that order. A piece that does not fit
 * is left out whole and sets overflowed, which nothing here clears and which makes writeDatagram()
 * return 0.
 */
#include "link/OscMessageWriter.h"

#include <charconv>
#include <cstring>

namespace cmachine
{

namespace
{
/** Bytes of a string with its terminating zero, padded to a multiple of four. */
constexpr std::size_t paddedSize (std::size_t length) noexcept
{
    // Adding 4 before rounding down leaves room for the terminating zero: length 3 takes 4 bytes,
    // length 4 takes 8.
    return (length + 4) & ~std::size_t { 3 };
}

std::size_t writePadded (std::uint8_t* destination, const char* text, std::size_t length) noexcept
{
    const auto size = paddedSize (length);
    std::memcpy (destination, text, length);
    std::memset (destination + length, 0, size - length);
    return size;
}

// The sum is 100 + 8 + 16 + 516 = 640, with no byte to spare. writeDatagram() relies on it, as it
// checks no bounds while writing.
static_assert (paddedSize (OscMessageWriter::maxAddressLength) + paddedSize (OscMessageWriter::maxArguments + 1)
                       + 4 * OscMessageWriter::maxArguments + paddedSize (OscMessageWriter::maxStringLength)
                   <= OscMessageWriter::maxDatagramSize,
               "the longest message must fit the datagram buffer");
} // namespace

OscMessageWriter& OscMessageWriter::appendToAddress (std::string_view text) noexcept
{
    if (text.size() > address.size() - addressLength)
    {
        overflowed = true;
        return *this;
    }

    std::memcpy (address.data() + addressLength, text.data(), text.size());
    addressLength += text.size();
    return *this;
}

OscMessageWriter& OscMessageWriter::appendToAddress (int number) noexcept
{
    // The digits go straight into the array without a terminating zero. On failure addressLength
    // stays as it was, so stray digits never become part of the address.
    const auto result = std::to_chars (address.data() + addressLength, address.data() + address.size(), number);

    if (result.ec != std::errc())
        overflowed = true;
    else
        addressLength = static_cast<std::size_t> (result.ptr - address.data());

    return *this;
}

void OscMessageWriter::addArgument (char typeTag, std::uint32_t word) noexcept
{
    if (argumentCount == maxArguments)
    {
        overflowed = true;
        return;
    }

    typeTags[argumentCount] = typeTag;
    argumentWords[argumentCount] = word;
    ++argumentCount;
}

OscMessageWriter& OscMessageWriter::addFloat32 (float value) noexcept
{
    std::uint32_t word = 0;
    // Copies the bit pattern instead of converting the number: 1.0f becomes 0x3F800000.
    std::memcpy (&word, &value, sizeof (word));
    addArgument ('f', word);
    return *this;
}

OscMessageWriter& OscMessageWriter::addInt32 (std::int32_t value) noexcept
{
    addArgument ('i', static_cast<std::uint32_t> (value));
    return *this;
}

OscMessageWriter& OscMessageWriter::addString (std::string_view value) noexcept
{
    if (hasString || value.size() > stringArgument.size() || value.find ('\0') != std::string_view::npos)
    {
        overflowed = true;
        return *this;
    }

    std::memcpy (stringArgument.data(), value.data(), value.size());
    stringLength = value.size();
    hasString = true;
    // The word 0 only keeps tags and words at the same index; writeDatagram() writes the string in
    // its place.
    addArgument ('s', 0);
    return *this;
}

std::string_view OscMessageWriter::getAddress() const noexcept
{
    return { address.data(), addressLength };
}

std::size_t OscMessageWriter::writeDatagram (Datagram& datagram) const noexcept
{
    if (overflowed)
        return 0;

    auto* out = datagram.data();
    out += writePadded (out, address.data(), addressLength);

    // The comma counts towards the padded length: an int and a float give ",if" and one zero, four
    // bytes.
    std::array<char, maxArguments + 1> tags { ',' };
    std::memcpy (tags.data() + 1, typeTags.data(), argumentCount);
    out += writePadded (out, tags.data(), argumentCount + 1);

    for (std::size_t index = 0; index < argumentCount; ++index)
    {
        if (typeTags[index] == 's')
        {
            out += writePadded (out, stringArgument.data(), stringLength);
            continue;
        }

        const auto word = argumentWords[index];

        for (const auto shift : { 24, 16, 8, 0 })
            *out++ = static_cast<std::uint8_t> (word >> shift);
    }

    return static_cast<std::size_t> (out - datagram.data());
}

} // namespace cmachine
