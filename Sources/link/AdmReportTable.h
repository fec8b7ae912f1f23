#pragma once

#include "link/AdmAddressSpace.h"
#include "link/ReportedPosition.h"

#include <array>
#include <cstdint>
#include <vector>

namespace cmachine
{

/** What ADM-OSC senders said about each object since the message thread last
    looked: the latest of each value, merged per object, and the queries.

    As for the renderer's reports only the latest value counts: a position
    takes the place of the waiting one, single coordinates (x, azim, ...)
    complete it, and a position in the other form (cartesian or spherical)
    replaces it, since the two cannot be merged without the object's current
    position. Gain, mute and width each keep their latest value; queries
    collect one bit per kind. However long the message thread is held up, the
    table holds one entry per object and allocates nothing after construction.

    A report for several objects (an object number that was a pattern) is
    merged into the entry of each. Objects are those that an instance can
    have, and the one after the highest (a pair partner)
    (AdmAddressSpace::lowestObject() to highestObject()).

    Not thread-safe: the owner guards it. */
class AdmReportTable
{
public:
    /** What waits for one object: the position in ADM-OSC's cartesian or
        spherical form, and the other values. */
    struct Entry : ReportedPosition
    {
        bool hasGain = false, hasMute = false, hasWidth = false;
        float gain = 0.0f, width = 0.0f;
        bool mute = false;
        std::uint16_t queries = 0; ///< one bit per AdmAddressSpace::Kind

        bool isWaiting() const noexcept;
    };

    AdmReportTable();

    /** Merges the report into the entry of each of its objects; false when
        it is for none. */
    bool store (const AdmAddressSpace::Report& report) noexcept;

    bool isEmpty() const noexcept { return waitingCount == 0; }

    /** Calls the function with each object number and its entry, in ascending
        order, and empties the table. */
    template <typename Function>
    void takeAll (Function&& apply)
    {
        for (std::size_t index = 0; index < entries.size() && waitingCount > 0; ++index)
        {
            if (! entries[index].isWaiting())
                continue;

            apply (firstObject + static_cast<int> (index), entries[index]);
            entries[index] = {};
            --waitingCount;
        }
    }

private:
    void storeInto (Entry& entry, const AdmAddressSpace::Report& report) noexcept;
    static void mergePosition (Entry& entry, const AdmAddressSpace::Report& report) noexcept;

    int firstObject;
    std::vector<Entry> entries;
    int waitingCount = 0;
};

} // namespace cmachine
