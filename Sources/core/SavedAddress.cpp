#include "core/SavedAddress.h"

#include <cstring>

namespace cmachine
{

namespace
{
bool isContinuation (std::uint8_t byte) noexcept
{
    return (byte & 0xc0) == 0x80;
}

/** The length of the sequence that starts with this byte, and the range its
    second byte must lie in for the shortest form of a Unicode scalar value
    (no overlong forms, no surrogates, nothing beyond U+10FFFF); 0 for a byte
    that starts no sequence. */
struct SequenceStart
{
    std::size_t length = 0;
    std::uint8_t secondLowest = 0x80;
    std::uint8_t secondHighest = 0xbf;
};

SequenceStart sequenceStartingWith (std::uint8_t lead) noexcept
{
    // clang-format off
    if (lead < 0x80)                 return { 1 };
    if (lead >= 0xc2 && lead <= 0xdf) return { 2 };
    if (lead == 0xe0)                return { 3, 0xa0, 0xbf };
    if (lead == 0xed)                return { 3, 0x80, 0x9f };
    if (lead >= 0xe1 && lead <= 0xef) return { 3 };
    if (lead == 0xf0)                return { 4, 0x90, 0xbf };
    if (lead >= 0xf1 && lead <= 0xf3) return { 4 };
    if (lead == 0xf4)                return { 4, 0x80, 0x8f };
    // clang-format on
    return {};
}

/** Whether the bytes are UTF-8 as RFC 3629 defines it. JUCE's own check lets
    overlong forms through: such a string holds more bytes than JUCE counts
    when it writes it, which would drop the zero byte after the address. */
bool isShortestFormUtf8 (const std::uint8_t* bytes, std::size_t size) noexcept
{
    for (std::size_t position = 0; position < size;)
    {
        const auto start = sequenceStartingWith (bytes[position]);

        if (start.length == 0 || start.length > size - position)
            return false;

        if (start.length > 1)
        {
            const auto second = bytes[position + 1];

            if (second < start.secondLowest || second > start.secondHighest)
                return false;

            for (std::size_t next = 2; next < start.length; ++next)
                if (! isContinuation (bytes[position + next]))
                    return false;
        }

        position += start.length;
    }

    return true;
}

bool isAddressText (const std::uint8_t* bytes, std::size_t size) noexcept
{
    return size <= SavedAddress::longestAddress && isShortestFormUtf8 (bytes, size);
}
} // namespace

SavedAddress::Field SavedAddress::read (const std::uint8_t* bytes, std::size_t size)
{
    const auto* terminator = size > 0 ? static_cast<const std::uint8_t*> (std::memchr (bytes, 0, size)) : nullptr;

    if (terminator == nullptr)
        return {};

    const auto length = static_cast<std::size_t> (terminator - bytes);
    Field field { {}, length + 1 };

    if (isAddressText (bytes, length))
        field.address = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), static_cast<int> (length));

    return field;
}

bool SavedAddress::canHold (const juce::String& address)
{
    // The bytes as the string holds them, which are what a stream writes.
    const auto* text = address.toRawUTF8();
    return isAddressText (reinterpret_cast<const std::uint8_t*> (text), std::strlen (text));
}

void SavedAddress::write (juce::OutputStream& output, const juce::String& address)
{
    if (canHold (address))
        output.write (address.toRawUTF8(), std::strlen (address.toRawUTF8()));

    output.writeByte (0);
}

} // namespace cmachine
