#pragma once

#include "discovery/FoundRemotes.h"
#include "discovery/RemoteEntry.h"
#include "discovery/WatchedRenderer.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace cmachine
{
/** The renderers' service records across browses, kept as an RFC 6762 cache
    keeps them, and who has claimed which name.

    A record lives until its TTL runs out (section 10), one second after a
    goodbye (section 10.1), or until it has failed to answer two browses over
    ten seconds or more (passive observation of failures, section 10.5). A
    renderer is known by its name and the address its answers come from;
    the same name from another address is another host's claim on it. Only
    a name that one host alone has claimed over more than one browse counts
    as that host's: so one forged answer, or a host that answers while the
    real one is missing from a browse, names nothing.

    Whatever the network sends, it keeps at most maxRecords records; the
    watched renderer's, and those for its name or from its address, give way
    last. Not thread-safe: its owner guards it. */
class RemoteCache
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t maxRecords = 64;
    static constexpr std::chrono::seconds goodbyeDelay { 1 };
    static constexpr int missedBrowsesToFlush = 2;
    static constexpr std::chrono::seconds missedTimeToFlush { 10 };
    /** Browses in a row in which one host alone must claim a name. */
    static constexpr int settlingBrowses = 2;

    /** Takes what one browse heard: the browse asked at started and stopped
        listening at ended. */
    void addBrowse (const FoundRemotes::Finds& finds, const WatchedRenderer& watched, Clock::time_point started,
                    Clock::time_point ended);

    /** Whether the record of the renderer of this name (in any letter case)
        at this address lives. */
    bool holds (const std::string& name, const std::string& address) const;

    /** Whether a record of this name (in any letter case) lives, wherever. */
    bool isClaimed (const std::string& name) const;

    /** The renderer that one host alone has claimed this name for, in each of
        the last settlingBrowses browses: its latest answer. */
    std::optional<RemoteEntry> settledClaim (const std::string& name) const;

    /** The name that the host at this address gives alone, and that it alone
        has claimed over the last settlingBrowses browses. */
    std::optional<std::string> settledNameAt (const std::string& address) const;

    std::size_t size() const noexcept { return records.size(); }

private:
    struct Record
    {
        RemoteEntry renderer;
        Clock::time_point expires;
        int missedBrowses = 0;
        Clock::time_point firstMissed;
        int browsesAlone = 0; ///< in a row, up to the last: answered, and no other host held the name
        bool answered = false;
    };

    Record* find (const RemoteEntry& renderer);
    void withdraw (const RemoteEntry& renderer, Clock::time_point ended);
    void renew (const FoundRemotes::Finds::Answer& answer, const WatchedRenderer& watched, Clock::time_point started);
    void countMissed (Clock::time_point started);
    void dropDead (Clock::time_point ended);
    void countClaims();
    bool isClaimedElsewhere (const Record& record) const;
    void insert (Record record, const WatchedRenderer& watched);

    std::vector<Record> records;
};
} // namespace cmachine
