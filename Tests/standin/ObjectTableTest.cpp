/*
 * Feeds OSC messages to a RendererState and checks the text that ObjectTable renders from it: a
 * master line, a header, then a row per object in use, or a placeholder when there is none. Whole
 * lines are compared, so column widths and rounding are fixed as well.
 */
#include "ObjectTable.h"

#include <gtest/gtest.h>

namespace cmachine::standin
{
namespace
{
std::vector<std::string> linesOf (const std::string& text)
{
    std::vector<std::string> lines;

    for (std::size_t start = 0; start < text.size();)
    {
        const auto end = text.find ('\n', start);
        lines.push_back (text.substr (start, end - start));
        start = end + 1;
    }

    return lines;
}

TEST (ObjectTable, BeforeAnyMessageShowsTheDefaults)
{
    const auto lines = linesOf (ObjectTable::render (RendererState()));

    ASSERT_EQ (lines.size(), 3u);
    EXPECT_EQ (lines[0], "master -84.0 dB off    tempo -    snapshot 1.0 (rewrite off)");
    EXPECT_EQ (lines[2], "(no object addressed yet)");
}

TEST (ObjectTable, OneRowPerObjectInUseWithItsCurrentValues)
{
    RendererState state;
    state.apply ({ "/cm/plugin/obj/pos/xyz/12", { OscArgument::float32 (0.25f), OscArgument::float32 (0.5f), OscArgument::float32 (1.0f) } });
    // The layer number travels in the address, so this one message gives object 12 both its layer
    // 3 and its level of -6.3.
    state.apply ({ "/cm/plugin/layer/3/obj/level/12", { OscArgument::float32 (-6.3f) } });
    state.apply ({ "/cm/plugin/obj/render/mode/12", { OscArgument::int32 (2) } });
    state.apply ({ "/cm/plugin/obj/space/12", { OscArgument::int32 (9) } });
    // A request alone is enough to give object 3 a row, filled with default values.
    state.apply ({ "/cm/plugin/obj/request/3", { OscArgument::int32 (3) } });
    state.apply ({ "/cm/plugin/master/on", { OscArgument::int32 (1) } });
    state.apply ({ "/cm/plugin/tempo", { OscArgument::float32 (98.5f) } });
    const auto lines = linesOf (ObjectTable::render (state));

    ASSERT_EQ (lines.size(), 4u);
    EXPECT_EQ (lines[0], "master -84.0 dB on    tempo 98.5 BPM    snapshot 1.0 (rewrite off)");
    EXPECT_EQ (lines[1], " obj      x      y      z  layer  level  on  width  mode        reverb  on  curve  space    pair  spread");
    // Rows follow the object number and not the order of arrival: 3 was addressed after 12 but
    // comes first.
    EXPECT_EQ (lines[2], "   3  0.500  0.500  0.500      1    0.0   1  1.000  min delay    -84.0   1  0.000  none        0   1.000");
    EXPECT_EQ (lines[3], "  12  0.250  0.500  1.000      3   -6.3   1  1.000  no delay     -84.0   1  0.000  9           0   1.000");
}
} // namespace
} // namespace cmachine::standin
