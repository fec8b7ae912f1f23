#pragma once

#include "link/IncomingReport.h"

#include <array>
#include <cstdint>
#include <vector>

namespace cmachine
{

/** The renderer's latest report of each kind for each object, waiting to be
    applied.

    Of what the renderer reports only the latest value counts, per object and
    kind, and per layer for the layer messages: a report takes the place of the
    one of its kind that waits. So however long the reports wait (a message
    thread held up by a modal dialog or a host loading a session) the table
    never holds more than one report per place, nothing older is applied after
    something newer, and the catch-up is one pass over the objects.

    The places are made at construction for every object number and layer
    number that an instance can have, and the object after the highest, whose
    position moves the pair partner of the highest; storing allocates nothing.
    Reports for other objects or layers move no instance but still show that
    the renderer is there: the latest of them waits in one place of its own.

    Not thread-safe: the owner guards it. */
class LatestReportTable
{
public:
    LatestReportTable();

    /** Puts the report in its place, in place of the one that waits there.
        A report that carries nothing to apply is not kept, so that it cannot
        displace one that does; returns whether the report was kept. */
    bool store (const IncomingReport& report) noexcept;

    bool isEmpty() const noexcept { return waitingCount == 0; }

    /** Calls the function with every waiting report and empties the table:
        the objects in ascending order (so an object's pair switch comes before
        the position of the object after it, which moves its partner), each
        object's reports in the order of their change codes and layers, then
        the report for no instance's object, then the master messages. */
    template <typename Function>
    void takeAll (Function&& apply)
    {
        for (std::size_t object = 0; object < waitingPlaces.size(); ++object)
        {
            const auto first = object * static_cast<std::size_t> (placesPerObject);

            for (auto waiting = waitingPlaces[object]; waiting != 0; waiting &= waiting - 1)
                apply (reports[first + lowestBit (waiting)]);

            waitingPlaces[object] = 0;
        }

        for (auto& single : singles)
        {
            if (single.waiting)
                apply (single.report);

            single.waiting = false;
        }

        waitingCount = 0;
    }

private:
    struct Single
    {
        IncomingReport report;
        bool waiting = false;
    };

    // The report for no instance's object, then the master messages: they
    // come last, so a master message that has been applied tells that every
    // report that arrived before it has been applied too.
    enum SingleIndex
    {
        elsewhere,
        masterOn,
        masterLevel,
        singleCount
    };

    static std::size_t lowestBit (std::uint64_t bits) noexcept;
    int placeOf (const OscAddressSpace::IncomingRoute& route) const noexcept;
    void keep (Single& single, const IncomingReport& report) noexcept;

    int lowestObject;
    int lowestLayer;
    int layerCount;
    int placesPerObject;
    std::vector<IncomingReport> reports;      // placesPerObject for each object
    std::vector<std::uint64_t> waitingPlaces; // for each object, one bit for each place that waits
    std::array<Single, singleCount> singles {};
    int waitingCount = 0;
};

} // namespace cmachine
