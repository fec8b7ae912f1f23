/*
 * Turns a HubRecord into its one line of text and back. Writing goes through hex() for the token
 * and the key; reading splits the line with fieldsOf(), then has decimal() and fromHex() check
 * each field. A single bad field rejects the whole record, so a caller gets a complete one or
 * nothing.
 */
#include "session/HubRecord.h"

#include <sstream>
#include <vector>

namespace cmachine
{
namespace
{
constexpr const char* heading = "corvanth-ruvirev-session";
constexpr const char* version = "1";
constexpr const char* digits = "0123456789abcdef";

std::string hex (const std::uint8_t* bytes, std::size_t count)
{
    std::string text;

    for (std::size_t index = 0; index < count; ++index)
    {
        text += digits[bytes[index] >> 4];
        text += digits[bytes[index] & 0xf];
    }

    return text;
}

std::optional<std::uint64_t> decimal (const std::string& text, std::uint64_t limit)
{
    // UINT64_MAX has 20 digits, so longer text is refused, even if it only has leading zeros.
    if (text.empty() || text.size() > 20)
        return std::nullopt;

    std::uint64_t value = 0;

    for (const auto character : text)
    {
        // Tests before multiplying, so value can neither pass limit nor overflow. With limit 65535
        // and value 6553, a 5 is taken (65530 / 10 = 6553), but a 6 is refused (65529 / 10 =
        // 6552).
        if (character < '0' || character > '9' || value > (limit - static_cast<std::uint64_t> (character - '0')) / 10)
            return std::nullopt;

        value = value * 10 + static_cast<std::uint64_t> (character - '0');
    }

    return value;
}

bool fromHex (const std::string& text, std::uint8_t* bytes, std::size_t count)
{
    if (text.size() != 2 * count)
        return false;

    const auto nibble = [] (char character) {
        const std::string all (digits);
        // find() gives npos for a character not in digits, which becomes -1 here. Capital A to F
        // are refused this way too.
        return static_cast<int> (all.find (character));
    };

    for (std::size_t index = 0; index < count; ++index)
    {
        const auto high = nibble (text[2 * index]), low = nibble (text[2 * index + 1]);

        if (high < 0 || low < 0)
            return false;

        bytes[index] = static_cast<std::uint8_t> ((high << 4) | low);
    }

    return true;
}

// Two spaces in a row, or one at either end, give an empty field, which fromText() then refuses by
// count or content.
std::vector<std::string> fieldsOf (const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;

    for (const auto character : line)
    {
        if (character == ' ')
        {
            fields.push_back (field);
            field.clear();
        }
        else
        {
            field += character;
        }
    }

    fields.push_back (field);
    return fields;
}
} // namespace

std::string HubRecord::toText() const
{
    std::uint8_t tokenBytes[8];

    // Highest byte first, so the hexadecimal reads as the number does: token 1 becomes
    // 0000000000000001.
    for (int index = 0; index < 8; ++index)
        tokenBytes[index] = static_cast<std::uint8_t> (token >> (8 * (7 - index)));

    std::ostringstream text;
    text << heading << ' ' << version << ' ' << epoch << ' ' << hex (tokenBytes, 8) << ' ' << port << ' ' << processId << ' '
         << hex (key.data(), key.size()) << '\n';
    return text.str();
}

std::optional<HubRecord> HubRecord::fromText (const std::string& text)
{
    // The line end is written last, so text without it may be cut short and is refused.
    if (text.size() > maxTextSize || text.empty() || text.back() != '\n')
        return std::nullopt;

    const auto fields = fieldsOf (text.substr (0, text.size() - 1));

    if (fields.size() != 7 || fields[0] != heading || fields[1] != version)
        return std::nullopt;

    HubRecord record;
    std::uint8_t tokenBytes[8];
    const auto epoch = decimal (fields[2], UINT64_MAX);
    const auto port = decimal (fields[4], 65535);
    const auto processId = decimal (fields[5], UINT32_MAX);

    if (! epoch || ! port || *port == 0 || ! processId || ! fromHex (fields[3], tokenBytes, 8) || ! fromHex (fields[6], record.key.data(), record.key.size()))
        return std::nullopt;

    record.epoch = *epoch;
    record.port = static_cast<std::uint16_t> (*port);
    record.processId = static_cast<std::uint32_t> (*processId);

    // Undoes the byte order of toText(): each step moves the earlier bytes up by eight bits.
    for (int index = 0; index < 8; ++index)
        record.token = (record.token << 8) | tokenBytes[index];

    return record.token != 0 ? std::optional<HubRecord> (record) : std::nullopt;
}
} // namespace cmachine
