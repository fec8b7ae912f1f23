/*
 * Gathers renderers and goodbyes from parsed engine lines until take() hands them over and empties
 * the lists. An SRV answer goes to one list or the other by its lifetime, and address records join
 * the renderers whose host they name, whichever of the two arrives first. Every list is bounded;
 * when the renderers or goodbyes are full, the watched renderer's weighing decides what stays.
 * That renderer outlasts take(). Nothing here locks.
 */
#include "discovery/FoundRemotes.h"

#include "discovery/DnsName.h"

#include <algorithm>

namespace cmachine
{
namespace
{
// The address and port count too, so one name heard from two hosts makes two entries.
bool sameRecord (const RemoteEntry& a, const RemoteEntry& b)
{
    return sameDnsName (a.name, b.name) && a.address == b.address && a.port == b.port;
}

/** Appends item to a list that holds at most limit items, and says whether
    it did. A full list gives way only to what weighs more: the latest arrival
    among its lightest items leaves. */
template <typename Item, typename WeightOf>
bool addBounded (std::vector<Item>& list, Item item, std::size_t limit, const WeightOf& weightOf)
{
    if (list.size() >= limit)
    {
        // Searching backwards makes min_element, which returns the first of equals, pick the
        // latest arrival: with weights 2, 1, 1 the third item is chosen.
        const auto lightest = std::min_element (list.rbegin(), list.rend(),
                                                [&] (const Item& a, const Item& b) { return weightOf (a) < weightOf (b); });

        // An equal weight is refused, so a stream of ordinary newcomers cannot push out earlier
        // ones.
        if (lightest == list.rend() || weightOf (*lightest) >= weightOf (item))
            return false;

        // A reverse iterator's base() lies one past its element, so it is advanced first to erase
        // the element itself.
        list.erase (std::next (lightest).base());
    }

    list.push_back (std::move (item));
    return true;
}

std::uint32_t lifetimeOf (const AnswerLine& answer)
{
    // A TTL with the top bit set counts as zero, so 0x80000000 is taken as a goodbye.
    constexpr std::uint32_t topBit = 0x80000000u;
    const auto ttl = answer.ttl.value_or (FoundRemotes::defaultTtl);
    return (ttl & topBit) != 0 ? 0 : ttl;
}
} // namespace

std::vector<RemoteEntry> FoundRemotes::Finds::renderers() const
{
    std::vector<RemoteEntry> entries;

    for (const auto& answer : answers)
        entries.push_back (answer.renderer);

    return entries;
}

void FoundRemotes::watch (const WatchedRenderer& renderer) { watched = renderer; }

void FoundRemotes::addAnswer (const AnswerLine& answer)
{
    // The line holds the label as escaped text; the entry holds its bytes.
    RemoteEntry entry { unescapeText (answer.instance), answer.address, answer.port, {} };
    const auto ttl = lifetimeOf (answer);

    // Whichever of an announcement and a goodbye came last stands.
    if (ttl == 0)
    {
        remotes.erase (std::remove_if (remotes.begin(), remotes.end(), [&] (const Found& found) { return sameRecord (found.entry, entry); }),
                       remotes.end());
        addGoodbye (std::move (entry));
        return;
    }

    goodbyes.erase (std::remove_if (goodbyes.begin(), goodbyes.end(), [&] (const RemoteEntry& gone) { return sameRecord (gone, entry); }),
                    goodbyes.end());

    const auto heardBefore = std::find_if (remotes.begin(), remotes.end(), [&] (const Found& found) { return sameRecord (found.entry, entry); });

    if (heardBefore != remotes.end())
    {
        // A repeat refreshes only the lifetime; the place, target and addresses already gathered
        // stay.
        heardBefore->ttl = ttl;
        return;
    }

    addRenderer ({ std::move (entry), answer.target, ttl });
}

void FoundRemotes::addRenderer (Found found)
{
    if (! addBounded (remotes, std::move (found), maxRemotes, [this] (const Found& each) { return watched.weigh (each.entry); }))
        return;

    // The newcomer is last only because addBounded appended it; after a refusal, back() would be
    // another renderer.
    for (const auto& record : waitingAddresses)
        if (belongsTo (record, remotes.back()))
            attach (record, remotes.back());
}

void FoundRemotes::addGoodbye (RemoteEntry entry)
{
    // Repeated goodbyes must not use up the bounded list.
    if (std::any_of (goodbyes.begin(), goodbyes.end(), [&] (const RemoteEntry& gone) { return sameRecord (gone, entry); }))
        return;

    addBounded (goodbyes, std::move (entry), maxGoodbyes, [this] (const RemoteEntry& each) { return watched.weigh (each); });
}

void FoundRemotes::addHostAddress (const HostAddressLine& record)
{
    // Several renderers may share one host, so the search does not stop at the first match.
    for (auto& found : remotes)
        if (belongsTo (record, found))
            attach (record, found);

    // An address record may come before the SRV record it belongs to.
    if (waitingAddresses.size() < maxWaitingAddresses)
        waitingAddresses.push_back (record);
}

FoundRemotes::Finds FoundRemotes::take()
{
    Finds finds;

    for (auto& found : remotes)
        finds.answers.push_back ({ std::move (found.entry), found.ttl });

    finds.goodbyes = std::move (goodbyes);
    remotes.clear();
    goodbyes.clear();
    waitingAddresses.clear();
    return finds;
}

bool FoundRemotes::belongsTo (const HostAddressLine& record, const Found& found)
{
    // The sender must match as well, so a host adds addresses only to renderers it answered for
    // itself.
    return record.sender == found.entry.address && sameDnsName (record.owner, found.target);
}

void FoundRemotes::attach (const HostAddressLine& record, Found& found)
{
    auto& addresses = found.entry.hostAddresses;

    if (addresses.size() < maxAddressesPerRemote && std::find (addresses.begin(), addresses.end(), record.address) == addresses.end())
        addresses.push_back (record.address);
}
} // namespace cmachine
