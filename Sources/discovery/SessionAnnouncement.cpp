/*
 * Converts a session, a revision and a set of driven object numbers, to three TXT strings and
 * back. Object n is bit n - 1, and each hex digit carries four objects, lowest bit first; writer
 * and reader must keep the same order. Reading yields a complete session or nothing.
 */
#include "discovery/SessionAnnouncement.h"

#include "discovery/DnsName.h"
#include "discovery/HexDigit.h"

#include <limits>

namespace cmachine
{
namespace
{
constexpr const char* versionKey = "txtvers";
constexpr const char* revisionKey = "rev";
constexpr const char* drivenKey = "drive";
// The division drops a remainder, so highestObject must be a multiple of four for every object to
// be sent.
constexpr std::size_t drivenDigits = SessionAnnouncement::highestObject / 4;
constexpr const char* hexDigits = "0123456789abcdef";

/** The value of the first attribute with this key, if it has one. */
std::optional<std::string> firstValue (const std::vector<SessionAnnouncement::Attribute>& attributes, const char* key)
{
    // The first match wins; later duplicates are ignored.
    for (const auto& [name, value] : attributes)
        if (sameDnsName (name, key))
            return value;

    return std::nullopt;
}

std::optional<std::uint32_t> decimal (const std::string& text)
{
    // Ten digits hold the largest 32-bit value and cannot overflow the 64-bit sum. "0" passes,
    // "07" does not.
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;

    std::uint64_t value = 0;

    for (const auto c : text)
    {
        if (c < '0' || c > '9')
            return std::nullopt;

        value = value * 10 + static_cast<std::uint64_t> (c - '0');
    }

    if (value > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;

    return static_cast<std::uint32_t> (value);
}

} // namespace

bool SessionAnnouncement::drives (int objectNumber) const
{
    // The range is tested first, as 0 - 1 would become a huge index.
    return objectNumber >= 1 && objectNumber <= highestObject && driven.test (static_cast<std::size_t> (objectNumber - 1));
}

void SessionAnnouncement::setDriven (int objectNumber, bool on)
{
    // Numbers out of range are ignored.
    if (objectNumber >= 1 && objectNumber <= highestObject)
        driven.set (static_cast<std::size_t> (objectNumber - 1), on);
}

int SessionAnnouncement::highestDriven() const
{
    for (int number = highestObject; number >= 1; --number)
        if (drives (number))
            return number;

    // Free to mean "none", as objects count from 1.
    return 0;
}

std::vector<std::string> SessionAnnouncement::toTxtStrings() const
{
    std::string digits;

    for (std::size_t digit = 0; digit < drivenDigits; ++digit)
    {
        unsigned value = 0;

        // Objects 1 and 6 are bits 0 and 5, giving the digits "12" and then zeros.
        for (std::size_t bit = 0; bit < 4; ++bit)
            value |= driven.test (digit * 4 + bit) ? 1u << bit : 0u;

        digits.push_back (hexDigits[value]);
    }

    return { std::string (versionKey) + "=1", std::string (revisionKey) + "=" + std::to_string (revision),
             std::string (drivenKey) + "=" + digits };
}

std::optional<SessionAnnouncement> SessionAnnouncement::fromTxt (const std::vector<Attribute>& attributes)
{
    const auto version = firstValue (attributes, versionKey);
    const auto revisionText = firstValue (attributes, revisionKey);
    const auto drivenText = firstValue (attributes, drivenKey);

    // The exact length also keeps the digit loop below within the text.
    if (version != std::optional<std::string> ("1") || ! revisionText || ! drivenText || drivenText->size() != drivenDigits)
        return std::nullopt;

    const auto revision = decimal (*revisionText);

    if (! revision)
        return std::nullopt;

    SessionAnnouncement session;
    session.revision = *revision;

    for (std::size_t digit = 0; digit < drivenDigits; ++digit)
    {
        const auto value = hexDigitValue ((*drivenText)[digit]);

        // One bad digit discards the whole session.
        if (value < 0)
            return std::nullopt;

        for (std::size_t bit = 0; bit < 4; ++bit)
            session.driven.set (digit * 4 + bit, (value >> bit & 1) != 0);
    }

    return session;
}
} // namespace cmachine
