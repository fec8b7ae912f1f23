/*
 * Keeps the newest report of each object and kind in one flat array, with a 64-bit word per object
 * whose set bits mark the places that wait. store() turns a route into an object's row and a place
 * in it; master messages, and object reports that fit no row, go to the singles instead.
 * waitingCount rises only when a free place is filled, so it tells how many reports takeAll() will
 * hand out.
 */
#include "link/LatestReportTable.h"

#include "core/ChangeCode.h"
#include "core/HostParameterList.h"

#include <stdexcept>

namespace cmachine
{

namespace
{
namespace C = ChangeCode;
using Kind = OscAddressSpace::IncomingRoute::Kind;

// An object's places: one for each value code of a report without a layer,
// then a layer level and a layer switch for each layer.
constexpr int firstValueCode = C::oscSwitch;
constexpr int placesWithoutLayer = C::last - firstValueCode + 1;
constexpr int placesPerLayer = 2;

int lowestOf (int parameterIndex) { return static_cast<int> (getHostParameterInfo (parameterIndex).start); }
int highestOf (int parameterIndex) { return static_cast<int> (getHostParameterInfo (parameterIndex).end); }
} // namespace

LatestReportTable::LatestReportTable()
    : lowestObject (lowestOf (ParameterIndex::objectNumber)),
      lowestLayer (lowestOf (ParameterIndex::layerNumber)),
      layerCount (highestOf (ParameterIndex::layerNumber) - lowestLayer + 1),
      placesPerObject (placesWithoutLayer + placesPerLayer * layerCount)
{
    // Each object's waiting places are the bits of one word.
    if (placesPerObject > 64)
        throw std::length_error ("an object's report places do not fit one word");

    // The highest object's pair partner is the object after it.
    const auto objects = static_cast<std::size_t> (highestOf (ParameterIndex::objectNumber) - lowestObject + 2);
    // Object row o, counted from 0, has its place p at o * placesPerObject + p. If object numbers
    // ran from 1 to 128, there would be 129 rows.
    reports.resize (objects * static_cast<std::size_t> (placesPerObject));
    waitingPlaces.resize (objects);
}

bool LatestReportTable::store (const IncomingReport& report) noexcept
{
    if (! report.carriesValue())
        return false;

    const auto& route = report.getRoute();

    switch (route.kind)
    {
        case Kind::masterLevel:
            keep (singles[masterLevel], report);
            return true;

        case Kind::masterOn:
            keep (singles[masterOn], report);
            return true;

        case Kind::object:
            break;

        case Kind::ignored:
            return false;
    }

    const auto object = route.objectNumber - lowestObject;
    const auto place = placeOf (route);

    // This must precede the shift and the indexing below, neither of which can take a negative
    // place or object.
    if (object < 0 || object >= static_cast<int> (waitingPlaces.size()) || place < 0)
    {
        keep (singles[elsewhere], report);
        return true;
    }

    auto& waiting = waitingPlaces[static_cast<std::size_t> (object)];
    const auto bit = std::uint64_t { 1 } << place;
    reports[static_cast<std::size_t> (object * placesPerObject + place)] = report;

    if ((waiting & bit) == 0)
        ++waitingCount;

    waiting |= bit;
    return true;
}

int LatestReportTable::placeOf (const OscAddressSpace::IncomingRoute& route) const noexcept
{
    if (route.layerNumber < 0)
        return route.code >= firstValueCode && route.code <= C::last ? route.code - firstValueCode : -1;

    const auto layer = route.layerNumber - lowestLayer;

    if (layer < 0 || layer >= layerCount)
        return -1;

    // A layer's level comes first, its switch next: with 20 places without a layer, layer index 2
    // has its level at 24 and its switch at 25.
    return placesWithoutLayer + layer * placesPerLayer + (route.code == C::layerOn ? 1 : 0);
}

void LatestReportTable::keep (Single& single, const IncomingReport& report) noexcept
{
    if (! single.waiting)
        ++waitingCount;

    single.report = report;
    single.waiting = true;
}

// Shifts until the lowest set bit arrives at position 0, so binary 1000 gives 3. The argument must
// not be 0, or the loop would not end; takeAll() calls it only while bits are left.
std::size_t LatestReportTable::lowestBit (std::uint64_t bits) noexcept
{
    std::size_t index = 0;

    while ((bits & 1) == 0)
    {
        bits >>= 1;
        ++index;
    }

    return index;
}

} // namespace cmachine
