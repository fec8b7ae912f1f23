/*
 * Checks bytes for well-formed UTF-8 and turns names into text that can be shown. The check walks
 * one sequence at a time, taking the length from the lead byte and then testing the bytes that
 * follow. Replacement uses a single verdict on the whole name and swaps byte for byte, so the
 * result is as long as the input.
 */
#include "discovery/Utf8Text.h"

namespace cmachine
{
bool Utf8Text::isValid (const std::uint8_t* text, std::size_t size)
{
    for (std::size_t index = 0; index < size;)
    {
        const auto lead = text[index];
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2
            : (lead >> 4) == 0xe                                        ? 3
            : (lead >> 3) == 0x1e                                       ? 4
                                                                        : 0;

        // The remaining size is compared before a following byte is read, so a sequence cut off at
        // the end is refused rather than read past. Leads 0xc0 and 0xc1 could only spell ASCII:
        // 0xc1 0x81 would be 'A', 0x41.
        if (length == 0 || size - index < length || (length == 2 && lead < 0xc2))
            return false;

        for (std::size_t next = 1; next < length; ++next)
            if ((text[index + next] & 0xc0) != 0x80)
                return false;

        // Overlong forms, surrogates and code points beyond U+10FFFF.
        const auto second = length > 1 ? text[index + 1] : 0;

        if ((length == 3 && lead == 0xe0 && second < 0xa0) || (length == 3 && lead == 0xed && second >= 0xa0)
            || (length == 4 && lead == 0xf0 && second < 0x90) || (length == 4 && (lead > 0xf4 || (lead == 0xf4 && second >= 0x90))))
            return false;

        index += length;
    }

    return true;
}

bool Utf8Text::isValid (const std::string& text)
{
    return isValid (reinterpret_cast<const std::uint8_t*> (text.data()), text.size());
}

std::string Utf8Text::printable (const std::string& name)
{
    const auto validText = isValid (name);
    std::string shown;
    shown.reserve (name.size());

    for (const auto byte : name)
    {
        const auto value = static_cast<unsigned char> (byte);
        const auto unprintable = value < 0x20 || value == 0x7f || (value >= 0x80 && ! validText);
        shown.push_back (unprintable ? '?' : byte);
    }

    return shown;
}
} // namespace cmachine
