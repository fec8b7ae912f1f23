/*
 * Describes the object's parameters by entry number in a map that is built once and then only
 * read. Entries 0 to 16 and 21 to 23 carry the numbers of the host parameters, while 24 to 28
 * exist only here and must not be used as an index into the host parameter list. Entries 17 to 20
 * have no row, so a lookup of them yields a default descriptor. Callers get a copy and cannot
 * change the table.
 */
#include "core/ObjectParameterTable.h"

#include "core/ChangeCode.h"
#include "core/ParameterRanges.h"

#include <map>

namespace cmachine
{

namespace
{
// Builds one descriptor from the flat columns of the table. The fourth value of the range is 1 in
// each row, so it is set here and not repeated as a column.
ParameterDescriptor row (const char* group, const char* id, const char* name, int type, bool flag,
                         // clang-format off
                         float start, float end, float interval, float defaultValue,
                         juce::StringArray choices, int changeCode)
// clang-format on
{
    return { group, id, name, type, flag, { start, end, interval, 1.0f }, defaultValue, std::move (choices), changeCode };
}

// The values are this table's own and differ from the host list even where the numbers agree: "x"
// has an interval of 0.01 here and 0.001 there, and "layer level" starts at -10.5 here and at 0
// there. Neither table can stand in for the other.
std::map<int, ParameterDescriptor> buildTable()
{
    namespace C = ChangeCode;
    constexpr auto lowDb = ParameterRanges::lowestLevel;
    constexpr auto highDb = ParameterRanges::highestLevel;
    constexpr auto wide = ParameterRanges::widestWidth;
    const juce::StringArray none;

    // Each key must appear once: the map keeps a single row for a repeated key and reports no
    // error.
    return {
        // clang-format off
        {  0, row ("01", "00",  "x",             0, true,  0.0f,   1.0f,   0.01f, 0.5f,   none, C::position1) },
        {  1, row ("02", "01",  "y",             0, true,  0.0f,   1.0f,   0.01f, 0.5f,   none, C::position1) },
        {  2, row ("03", "02",  "z",             0, true,  0.0f,   1.0f,   0.01f, 0.5f,   none, C::position1) },
        {  3, row ("",   "03",  "object number", 1, false, 1.0f,   128.0f, 1.0f,  1.0f,   none, C::objectIdentity) },
        {  4, row ("05", "04",  "layer num",     1, true,  1.0f,   12.0f,  1.0f,  1.0f,   none, C::layerNumber) },
        {  5, row ("05", "05",  "layer level",   0, true,  lowDb,  highDb, 0.01f, -10.5f, none, C::layerLevel) },
        {  6, row ("05", "06",  "layer switch",  2, true,  0.0f,   1.0f,   1.0f,  1.0f,   none, C::layerOn) },
        {  7, row ("05", "07",  "width",         0, true,  0.0f,   wide,   0.01f, 1.0f,   none, C::width) },
        {  8, row ("05", "08",  "render mode",   1, true,  0.0f,   2.0f,   1.0f,  0.0f,
                   { "min delay", "full delay", "no delay" }, C::renderMode) },
        {  9, row ("05", "09",  "reverb",        0, true,  lowDb,  highDb, 0.01f, -10.5f, none, C::reverbLevel) },
        { 10, row ("05", "10",  "reverb on",     2, true,  0.0f,   1.0f,   1.0f,  0.0f,   none, C::reverbOn) },
        { 11, row ("05", "11",  "curve pos",     0, true,  0.0f,   1.0f,   0.01f, 0.0f,   none, C::curvePosition) },
        { 12, row ("05", "12",  "osc on",        2, true,  0.0f,   1.0f,   1.0f,  0.0f,   none, C::oscSwitch) },
        { 13, row ("05", "13",  "space",         1, true,  0.0f,   4.0f,   1.0f,  0.0f,
                   { "none", "space1", "space2", "space3", "space4" }, C::space) },
        { 14, row ("05", "14",  "pair on",       2, true,  0.0f,   1.0f,   1.0f,  0.0f,   none, C::pairOn) },
        { 15, row ("05", "15",  "spread",        0, true,  0.0f,   wide,   0.01f, 1.0f,   none, C::spread) },
        { 16, row ("05", "16",  "cord mode",     2, true,  0.0f,   1.0f,   1.0f,  0.0f,
                   { "cartesian", "spherical" }, C::coordinate) },
        { 21, row ("01", "21",  "x",             0, true,  0.0f,   1.0f,   0.01f, 0.5f,   none, C::position2) },
        { 22, row ("02", "22",  "y",             0, true,  0.0f,   1.0f,   0.01f, 0.5f,   none, C::position2) },
        { 23, row ("03", "23",  "z",             0, true,  0.0f,   1.0f,   0.01f, 0.5f,   none, C::position2) },
        { 24, row ("",   "ip1", "ip1",           1, true,  0.0f,   255.0f, 1.0f,  0.0f,   none, C::rendererAddress) },
        { 25, row ("",   "ip2", "ip2",           1, true,  0.0f,   255.0f, 1.0f,  0.0f,   none, C::rendererAddress) },
        { 26, row ("",   "ip3", "ip3",           1, true,  0.0f,   255.0f, 1.0f,  0.0f,   none, C::rendererAddress) },
        { 27, row ("",   "ip4", "ip4",           1, true,  0.0f,   255.0f, 1.0f,  0.0f,   none, C::rendererAddress) },
        { 28, row ("",   "ball", "grabbed ball", 1, false, 0.0f,   1.0f,   1.0f,  0.0f,   none, C::grabbedBall) },
        // clang-format on
    };
}
} // namespace

ParameterDescriptor ObjectParameterTable::get (int entry)
{
    // Built on the first call, which allocates; the language makes threads that arrive meanwhile
    // wait until it is complete. Later calls only search it.
    static const auto table = buildTable();
    const auto found = table.find (entry);
    // An unknown entry, such as 17 or -1, is not an error but gives a default descriptor, so
    // callers looping over entry numbers must expect one in the gap.
    return found != table.end() ? found->second : ParameterDescriptor {};
}

ParameterDescriptor getParameterDescriptor (int entry)
{
    // Same lookup, so an unknown entry gives the default descriptor here too.
    return ObjectParameterTable::get (entry);
}

} // namespace cmachine
