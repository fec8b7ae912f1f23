/*
 * Sorts a target's text once in setTarget() and then drives a name's look-ups as a small state
 * machine. update() polls a running look-up or starts one that is due, finishLookup() records the
 * answer and sets the time of the next, and nextUpdate() tells the caller when to come back. An
 * empty hostName switches all this off, so a numeric or refused target stays as setTarget() left
 * it.
 */
#include "transport/TargetResolver.h"

#include <algorithm>

namespace cmachine
{

namespace
{
// ASCII only, whatever locale the host set.
bool isDigit (char character) noexcept { return character >= '0' && character <= '9'; }

bool isLetterOrDigit (char character) noexcept
{
    return isDigit (character) || (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
}
} // namespace

TargetResolver::TargetResolver (HostLookup::Starter starter) : startLookup (std::move (starter)) {}

void TargetResolver::setTarget (const std::string& host, std::uint16_t portToUse)
{
    // Dropped first, so that an answer about the former name cannot become the new target's
    // address.
    lookup.reset();
    hostName.clear();
    port = portToUse;
    hasAddress = false;
    address = {};
    // The clock's epoch is already past, so the first update() starts the look-up at once.
    nextLookup = {};

    if (const auto numeric = parseIPv4 (host))
    {
        address = SocketAddress::ipv4 (*numeric, port);
        hasAddress = true;
        state = State::ready;
    }
    else if (isHostName (host))
    {
        hostName = host;
        state = State::resolving;
    }
    else
    {
        state = host.empty() ? State::none : State::unresolvable;
    }
}

void TargetResolver::update (Clock::time_point now)
{
    if (hostName.empty())
        return;

    if (lookup != nullptr)
    {
        if (const auto outcome = lookup->poll(); outcome != HostLookup::Outcome::pending)
            finishLookup (outcome, now);

        return;
    }

    if (now < nextLookup)
        return;

    lookup = startLookup (hostName);

    // There is no look-up object here; finishLookup() copes, as it reads lookup for found only.
    if (lookup == nullptr)
        finishLookup (HostLookup::Outcome::failed, now);
    else if (! hasAddress)
        state = State::resolving;
}

void TargetResolver::finishLookup (HostLookup::Outcome outcome, Clock::time_point now)
{
    if (outcome == HostLookup::Outcome::found)
    {
        address = SocketAddress::ipv4 (lookup->getAddress(), port);
        hasAddress = true;
        nextLookup = now + refreshAfter;
    }
    else
    {
        nextLookup = now + retryAfter;
    }

    lookup.reset();
    // A failed refresh leaves an address in use: found at 0:00, asked again at 5:00, failed, asked
    // again at 5:30, and ready throughout.
    state = hasAddress ? State::ready : State::unresolvable;
}

std::optional<TargetResolver::Clock::time_point> TargetResolver::nextUpdate (Clock::time_point now) const
{
    if (hostName.empty())
        return std::nullopt;

    if (lookup != nullptr)
        return now + lookupPollInterval;

    return nextLookup;
}

std::optional<std::uint32_t> TargetResolver::parseIPv4 (std::string_view text)
{
    std::uint32_t value = 0;
    int parts = 0;
    std::size_t position = 0;

    while (parts < 4)
    {
        const auto start = position;
        unsigned part = 0;

        // Stops after three digits; a fourth then stands where a dot or the end must be, and the
        // text is refused.
        while (position < text.size() && position - start < 3 && isDigit (text[position]))
            part = part * 10 + static_cast<unsigned> (text[position++] - '0');

        const auto digits = position - start;

        // Leading zeros would be read as octal by some resolvers.
        if (digits == 0 || part > 255 || (digits > 1 && text[start] == '0'))
            return std::nullopt;

        value = (value << 8) | part;
        ++parts;

        if (parts < 4)
        {
            if (position >= text.size() || text[position] != '.')
                return std::nullopt;

            ++position;
        }
    }

    if (position != text.size())
        return std::nullopt;

    // Most significant part first, as it is written, which is network order.
    const std::uint8_t bytes[] { static_cast<std::uint8_t> (value >> 24), static_cast<std::uint8_t> (value >> 16),
                                 static_cast<std::uint8_t> (value >> 8), static_cast<std::uint8_t> (value) };
    std::uint32_t networkOrder = 0;
    std::copy (std::begin (bytes), std::end (bytes), reinterpret_cast<std::uint8_t*> (&networkOrder));
    return networkOrder;
}

bool TargetResolver::isHostName (std::string_view text)
{
    // One closing dot is allowed and not counted; a second leaves an empty label, refused below.
    if (! text.empty() && text.back() == '.')
        text.remove_suffix (1);

    if (text.empty() || text.size() > 253)
        return false;

    auto onlyDigits = true;
    std::size_t labelStart = 0;

    // Goes one position past the last character, so that the last label is checked like those
    // before a dot.
    for (std::size_t position = 0; position <= text.size(); ++position)
    {
        if (position == text.size() || text[position] == '.')
        {
            const auto label = text.substr (labelStart, position - labelStart);

            if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
                return false;

            labelStart = position + 1;
            continue;
        }

        const auto character = text[position];

        if (! isLetterOrDigit (character) && character != '-')
            return false;

        // Dots never get here, so 10.1 keeps this true, while one letter or hyphen clears it.
        onlyDigits = onlyDigits && isDigit (character);
    }

    // A numeric text that is no address (256.1.1.1, 10.1) is not sent to a
    // name server, which might read it as one anyway.
    return ! onlyDigits;
}

} // namespace cmachine
