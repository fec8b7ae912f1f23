/*
 * Supplies colours by number and paints the frame shared by pop-up panels.
 */
#include "editor/Palette.h"

#include <array>

namespace cmachine
{

juce::Colour paletteColour (int index) noexcept
{
    static constexpr std::array<juce::uint32, 15> argb {
        // clang-format off
        0xff333333, 0xff525252, 0xff222222, 0xff424242, 0xff525252,
        0xffcecece, 0xffb4b4b4, 0xff202020, 0xff252525, 0xff7a7a7a,
        0xff252525, 0xffffcc41, 0xfffccc41, 0xffffffff, 0xff202020
        // clang-format on
    };

    // Checked while still signed, since a negative index would become huge as a size_t.
    if (index < 0 || index >= static_cast<int> (argb.size()))
        return juce::Colours::black;

    return juce::Colour (argb[static_cast<std::size_t> (index)]);
}

void paintPopUpPanel (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    constexpr float cornerSize = 5.0f;
    // The half pixel inset centres the one pixel outline on whole pixels, so it is not smeared
    // across two.
    const auto box = bounds.toFloat().reduced (0.5f);
    g.setColour (Palette::background);
    g.fillRoundedRectangle (box, cornerSize);
    g.setColour (Palette::accent);
    g.drawRoundedRectangle (box, cornerSize, 1.0f);
}

} // namespace cmachine
