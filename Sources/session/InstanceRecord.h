#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace cmachine
{
/** One plug-in instance as the processes of a computer tell each other of
    it: what an editor shows of it (SessionEntry) and what numbering needs. */
struct InstanceRecord
{
    static constexpr int noReport = -1;
    /** Track names travel cut to this many bytes of UTF-8, at a character's start. */
    static constexpr std::size_t maxTrackNameBytes = 64;

    int objectNumber = 0;
    int layerNumber = 0;
    std::array<float, 3> position { 0.5f, 0.5f, 0.5f };
    std::array<float, 3> partner { 0.5f, 0.5f, 0.5f };
    bool pairOn = false;
    bool oscOn = false;
    int millisecondsSinceReport = noReport; ///< when the record was made
    std::string trackName;

    /** The record as it reads this much later: its time since a report grown by that. */
    InstanceRecord agedBy (std::int64_t elapsedMs) const
    {
        auto aged = *this;

        if (millisecondsSinceReport >= 0 && elapsedMs > 0)
            aged.millisecondsSinceReport = static_cast<int> (std::min<std::int64_t> (millisecondsSinceReport + elapsedMs, std::numeric_limits<int>::max()));

        return aged;
    }

    /** Whether an editor would show the two differently: the time since a
        report, which changes by itself, aside. */
    bool showsLike (const InstanceRecord& other) const noexcept
    {
        return objectNumber == other.objectNumber && layerNumber == other.layerNumber && position == other.position
            && partner == other.partner && pairOn == other.pairOn && oscOn == other.oscOn && trackName == other.trackName;
    }
};

/** An instance of another process of this computer. */
struct PeerInstance
{
    std::uint64_t process = 0;   ///< the process's session token
    std::uint32_t processId = 0; ///< the system's number for the process
    InstanceRecord record;       ///< its time since a report as of now
};
} // namespace cmachine
