/*
 * Holds the fixed data of each host parameter in one constant table and hands out its rows by
 * index. A row is found by its place alone, so the rows must stand in the order of ParameterIndex;
 * the id text in the first column is not compared with it. Inserting or moving a row therefore
 * means changing the enum in the same way.
 */
#include "core/HostParameterList.h"

#include "core/ChangeCode.h"
#include "core/ParameterRanges.h"

#include <cassert>

namespace cmachine
{

namespace
{
using K = ParameterKind;
using R = PostRule;
namespace C = ChangeCode;
// ObjectParameterTable.cpp takes its level and width bounds from the same constants, so a change
// in ParameterRanges moves both tables together. Defaults and intervals are written out in each
// table and have to be changed separately.
constexpr auto lowDb = ParameterRanges::lowestLevel;
constexpr auto highDb = ParameterRanges::highestLevel;
// The upper end for both width and spread, which start at 1.
constexpr auto wide = ParameterRanges::widestWidth;

// "object number" is built with 0, below its range, so that the first
// registered instance is numbered one above it.
constexpr std::array<HostParameterInfo, ParameterIndex::count> hostParameters { {
    // clang-format off
    { "00", "x",                K::floating, 0.0f,   1.0f,    0.001f, 0.5f,   {}, C::position1,       R::whenChanged },
    { "01", "y",                K::floating, 0.0f,   1.0f,    0.001f, 0.5f,   {}, C::position1,       R::whenChanged },
    { "02", "z",                K::floating, 0.0f,   1.0f,    0.001f, 0.5f,   {}, C::position1,       R::whenChanged },
    { "03", "object number",    K::floating, 1.0f,   128.0f,  1.0f,   0.0f,   {}, C::objectIdentity,  R::always },
    { "04", "layer num",        K::floating, 1.0f,   12.0f,   1.0f,   1.0f,   {}, C::layerNumber,     R::whenChanged },
    { "05", "layer level",      K::floating, lowDb,  highDb,  0.01f,  0.0f,   {}, C::layerLevel,      R::whenChanged },
    { "06", "layer on",         K::twoState, 0.0f,   1.0f,    1.0f,   1.0f,   {}, C::layerOn,         R::always },
    { "07", "width",            K::floating, 0.0f,   wide,    0.001f, 1.0f,   {}, C::width,           R::whenChanged },
    { "08", "render mode",      K::choice,   0.0f,   2.0f,    1.0f,   0.0f,
      { "min delay", "full delay", "no delay" },                                  C::renderMode,      R::whenChanged },
    { "09", "reverb level",     K::floating, lowDb,  highDb,  0.01f,  lowDb,  {}, C::reverbLevel,     R::whenChanged },
    { "10", "reverb on",        K::twoState, 0.0f,   1.0f,    1.0f,   1.0f,   {}, C::reverbOn,        R::always },
    { "11", "curve pos",        K::floating, 0.0f,   1.0f,    0.001f, 0.0f,   {}, C::curvePosition,   R::whenChanged },
    { "12", "osc on",           K::floating, 0.0f,   1.0f,    1.0f,   1.0f,   {}, C::oscSwitch,       R::whenNotifiedValueChanged },
    { "13", "space",            K::choice,   0.0f,   4.0f,    1.0f,   0.0f,
      { "none", "space 1", "space 2", "space 3", "space 4" },                     C::space,           R::whenChanged },
    { "14", "pair on",          K::twoState, 0.0f,   1.0f,    1.0f,   0.0f,   {}, C::pairOn,          R::whenChanged },
    { "15", "spread",           K::floating, 0.0f,   wide,    0.001f, 1.0f,   {}, C::spread,          R::whenChanged },
    { "16", "coordinate",       K::choice,   0.0f,   1.0f,    1.0f,   0.0f,
      { "cartesian", "spherical" },                                               C::coordinate,      R::whenChanged },
    { "17", "master level",     K::floating, lowDb,  highDb,  0.01f,  lowDb,  {}, C::masterLevel,     R::skipThreeThenWhenNotifiedValueChanged },
    { "18", "master on",        K::twoState, 0.0f,   1.0f,    1.0f,   0.0f,   {}, C::masterOn,        R::whenChanged },
    { "19", "snapshot rewrite", K::twoState, 0.0f,   1.0f,    1.0f,   0.0f,   {}, C::snapshotRewrite, R::whenChanged },
    { "20", "snapshot number",  K::floating, 1.0f,   1024.0f, 0.1f,   1.0f,   {}, C::snapshotNumber,  R::whenChanged },
    { "21", "x2",               K::floating, 0.0f,   1.0f,    0.001f, 0.5f,   {}, C::position2,       R::whenChanged },
    { "22", "y2",               K::floating, 0.0f,   1.0f,    0.001f, 0.5f,   {}, C::position2,       R::whenChanged },
    { "23", "z2",               K::floating, 0.0f,   1.0f,    0.001f, 0.5f,   {}, C::position2,       R::whenChanged },
    // clang-format on
} };
} // namespace

// Gives a reference into the constant table, so it stays valid for the whole run and costs no
// copy. Unused choice texts are null: "render mode" fills three of the five and leaves two null.
// "space" fills all five, so a loop over the choices must also stop at the array's size and not
// wait for a null.
const HostParameterInfo& getHostParameterInfo (int index)
{
    // The index must be valid before the call, as the check is gone in builds with NDEBUG and the
    // array access below does not test it. Index 23 gives "z2"; 24 is the count and already lies
    // outside.
    assert (ParameterIndex::isValid (index));
    return hostParameters[static_cast<std::size_t> (index)];
}

} // namespace cmachine
