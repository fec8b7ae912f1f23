/*
 * Formats a renderer state as plain text. One line of global values comes first, then a fixed
 * header, then a row for each object marked in use, in ascending number. The state is only read,
 * so rendering it twice gives the same text.
 */
#include "ObjectTable.h"

#include <array>
#include <cstdio>

namespace cmachine::standin
{
namespace
{
const std::array<const char*, 3> renderModes { "min delay", "full delay", "no delay" };
const std::array<const char*, 5> spaces { "none", "space 1", "space 2", "space 3", "space 4" };

// An index outside the list is shown as its number, so an unexpected value stays visible: render
// mode 1 reads "full delay", 7 reads "7". The sign is checked before the cast, which would turn a
// negative index into a huge one.
template <std::size_t size>
std::string choiceName (const std::array<const char*, size>& names, int index)
{
    return index >= 0 && static_cast<std::size_t> (index) < size ? names[static_cast<std::size_t> (index)] : std::to_string (index);
}

double wide (float value) { return static_cast<double> (value); }

std::string globalLine (const GlobalState& globals)
{
    // The dash stays when no tempo is set.
    char tempo[32] = "-";

    if (globals.tempo)
        std::snprintf (tempo, sizeof (tempo), "%.1f BPM", wide (*globals.tempo));

    char line[160];
    std::snprintf (line, sizeof (line), "master %.1f dB %s    tempo %s    snapshot %.1f (rewrite %s)\n",
                   wide (globals.masterLevel), globals.masterOn != 0 ? "on" : "off", tempo,
                   wide (globals.snapshotNumber), globals.snapshotRewrite != 0 ? "on" : "off");
    return line;
}

std::string objectRow (int number, const ObjectState& object)
{
    char row[200];
    // The field widths follow the header text in render(), so a column changed here must be
    // changed there too. They are minimum widths: a longer value pushes the rest of its row to the
    // right.
    std::snprintf (row, sizeof (row), "%4d  %5.3f  %5.3f  %5.3f  %5d  %5.1f  %2d  %5.3f  %-10s  %6.1f  %2d  %5.3f  %-7s  %4d  %6.3f\n",
                   number, wide (object.position[0]), wide (object.position[1]), wide (object.position[2]), object.layer,
                   wide (object.layerLevel), object.layerOn, wide (object.width), choiceName (renderModes, object.renderMode).c_str(),
                   wide (object.reverbLevel), object.reverbOn, wide (object.curvePosition), choiceName (spaces, object.space).c_str(),
                   object.pairOn, wide (object.spread));
    return row;
}
} // namespace

std::string ObjectTable::render (const RendererState& state)
{
    auto text = globalLine (state.globals());
    text += " obj      x      y      z  layer  level  on  width  mode        reverb  on  curve  space    pair  spread\n";
    bool anyInUse = false;

    for (int number = RendererState::firstObject; number <= RendererState::lastObject; ++number)
    {
        if (state.object (number).inUse)
        {
            text += objectRow (number, state.object (number));
            anyInUse = true;
        }
    }

    if (! anyInUse)
        text += "(no object addressed yet)\n";

    return text;
}
} // namespace cmachine::standin
