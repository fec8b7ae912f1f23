/*
 * Carries renderer records from one browse to the next and works out which host holds a name
 * alone. All changes happen in addBrowse, which applies goodbyes and answers, counts misses, drops
 * dead records and then counts claims. The lookups take no time argument: they tell how things
 * stood when the last browse was added. A record is identified by name, in any letter case,
 * together with address.
 */
#include "discovery/RemoteCache.h"

#include "discovery/DnsName.h"

#include <algorithm>

namespace cmachine
{
namespace
{
// Far beyond what any decision looks at, and far from overflowing.
constexpr int countLimit = 1000;
} // namespace

void RemoteCache::addBrowse (const FoundRemotes::Finds& finds, const WatchedRenderer& watched, Clock::time_point started,
                             Clock::time_point ended)
{
    // Cleared first, or an answer from the previous browse would hide a miss in this one.
    for (auto& record : records)
        record.answered = false;

    // Goodbyes come before answers, so a renderer that also answered in this browse gets its full
    // lifetime back.
    for (const auto& goodbye : finds.goodbyes)
        withdraw (goodbye, ended);

    for (const auto& answer : finds.answers)
        renew (answer, watched, started);

    // The order matters: misses depend on the answered flags set above, and dead records must be
    // gone before claims are counted, or they would still contest a name.
    countMissed (started);
    dropDead (ended);
    countClaims();
}

bool RemoteCache::holds (const std::string& name, const std::string& address) const
{
    return std::any_of (records.begin(), records.end(), [&] (const Record& record) {
        return sameDnsName (record.renderer.name, name) && record.renderer.address == address;
    });
}

bool RemoteCache::isClaimed (const std::string& name) const
{
    return std::any_of (records.begin(), records.end(), [&] (const Record& record) { return sameDnsName (record.renderer.name, name); });
}

std::optional<RemoteEntry> RemoteCache::settledClaim (const std::string& name) const
{
    const auto named = [&] (const Record& record) { return sameDnsName (record.renderer.name, name); };
    const auto claim = std::find_if (records.begin(), records.end(), named);

    if (claim == records.end() || claim->browsesAlone < settlingBrowses || std::count_if (records.begin(), records.end(), named) > 1)
        return std::nullopt;

    return claim->renderer;
}

std::optional<std::string> RemoteCache::settledNameAt (const std::string& address) const
{
    const auto atAddress = [&] (const Record& record) { return record.renderer.address == address; };
    const auto claim = std::find_if (records.begin(), records.end(), atAddress);

    // browsesAlone is kept per name, so a host giving two names could hold each of them alone; the
    // count by address rules that out.
    if (claim == records.end() || claim->browsesAlone < settlingBrowses || std::count_if (records.begin(), records.end(), atAddress) > 1)
        return std::nullopt;

    return claim->renderer.name;
}

// The pointer goes into the vector, so it is valid only until the next insert or erase.
RemoteCache::Record* RemoteCache::find (const RemoteEntry& renderer)
{
    const auto found = std::find_if (records.begin(), records.end(), [&] (const Record& record) {
        return sameDnsName (record.renderer.name, renderer.name) && record.renderer.address == renderer.address;
    });

    return found != records.end() ? &*found : nullptr;
}

void RemoteCache::withdraw (const RemoteEntry& renderer, Clock::time_point ended)
{
    // A goodbye only withdraws: it never makes a record, nor counts as an answer.
    if (auto* record = find (renderer))
        record->expires = std::min (record->expires, ended + goodbyeDelay);
}

void RemoteCache::renew (const FoundRemotes::Finds::Answer& answer, const WatchedRenderer& watched, Clock::time_point started)
{
    // The answers came soon after the question; counting from it errs on the short side.
    const auto expires = started + std::chrono::seconds (answer.ttl);

    if (auto* record = find (answer.renderer))
    {
        // Takes over the latest answer whole, including the spelling of the name; browsesAlone is
        // left for countClaims.
        record->renderer = answer.renderer;
        record->expires = expires;
        record->missedBrowses = 0;
        record->answered = true;
        return;
    }

    // Starts with browsesAlone at 0; countClaims raises it to 1 in the same browse if no other
    // host holds the name, so a second such browse settles it.
    insert ({ answer.renderer, expires, 0, {}, 0, true }, watched);
}

void RemoteCache::countMissed (Clock::time_point started)
{
    for (auto& record : records)
    {
        if (record.answered)
            continue;

        if (record.missedBrowses == 0)
            record.firstMissed = started;

        record.missedBrowses = std::min (record.missedBrowses + 1, countLimit);
    }
}

void RemoteCache::dropDead (Clock::time_point ended)
{
    const auto dead = [ended] (const Record& record) {
        // Both limits must be met. With misses in browses starting at 0 s and 6 s, the second
        // ending at 9 s, the record stays; a third miss ending at 15 s drops it.
        const auto failed = record.missedBrowses >= missedBrowsesToFlush && ended - record.firstMissed >= missedTimeToFlush;
        return record.expires <= ended || failed;
    };

    records.erase (std::remove_if (records.begin(), records.end(), dead), records.end());
}

void RemoteCache::countClaims()
{
    std::vector<bool> alone;

    for (const auto& record : records)
        alone.push_back (record.answered && ! isClaimedElsewhere (record));

    for (std::size_t i = 0; i < records.size(); ++i)
        records[i].browsesAlone = alone[i] ? std::min (records[i].browsesAlone + 1, countLimit) : 0;
}

// A rival counts while its record lives, even if it did not answer this browse. A renderer that
// changes address therefore starts counting only once its old record is gone.
bool RemoteCache::isClaimedElsewhere (const Record& record) const
{
    return std::any_of (records.begin(), records.end(), [&] (const Record& other) {
        return other.renderer.address != record.renderer.address && sameDnsName (other.renderer.name, record.renderer.name);
    });
}

void RemoteCache::insert (Record record, const WatchedRenderer& watched)
{
    if (records.size() >= maxRecords)
    {
        // The lightest record gives way, of those the soonest to expire.
        const auto lighter = [&] (const Record& a, const Record& b) {
            const auto weightA = watched.weigh (a.renderer);
            const auto weightB = watched.weigh (b.renderer);
            return weightA != weightB ? weightA < weightB : a.expires < b.expires;
        };
        const auto victim = std::min_element (records.begin(), records.end(), lighter);

        // On equal weight the newcomer wins and the victim goes; only a heavier victim keeps its
        // place, and the new record is then discarded.
        if (watched.weigh (victim->renderer) > watched.weigh (record.renderer))
            return;

        records.erase (victim);
    }

    records.push_back (std::move (record));
}
} // namespace cmachine
