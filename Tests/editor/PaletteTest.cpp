/*
 * Pins the palette's colours by number and by name, and the font that the look-and-feel gives
 * combo boxes and their lists. The numbered table is checked against literal values first, and the
 * names are then checked against the numbers.
 */
#include "editor/BoxLookAndFeel.h"
#include "editor/Palette.h"

#include <gtest/gtest.h>

using namespace cmachine;

TEST (PaletteTest, NumberedColoursAndBlackOutsideTheTable)
{
    // The position is the colour's number, so the order matters. The 15 entries cover 0 to 14.
    const juce::uint32 expected[] { 0xff333333, 0xff525252, 0xff222222, 0xff424242, 0xff525252,
                                    // clang-format off
                                    0xffcecece, 0xffb4b4b4, 0xff202020, 0xff252525, 0xff7a7a7a,
                                    0xff252525, 0xffffcc41, 0xfffccc41, 0xffffffff, 0xff202020 };
    // clang-format on

    for (int index = 0; index < static_cast<int> (std::size (expected)); ++index)
        EXPECT_EQ (paletteColour (index), juce::Colour (expected[index])) << "index " << index;

    // -1 and 15 are the nearest numbers on either side of the table; outside it the answer is
    // opaque black.
    for (const auto outside : { -1, 15, 1000 })
        EXPECT_EQ (paletteColour (outside), juce::Colour (0xff000000)) << "index " << outside;
}

TEST (PaletteTest, NamedColoursMatchTheirNumbers)
{
    struct Case
    {
        juce::Colour named;
        int index;
    };
    // Numbers 4, 10, 13 and 14 are not paired with a name here.
    const Case cases[] { { Palette::panel, 0 }, { Palette::control, 1 }, { Palette::background, 2 }, { Palette::field, 3 },
                         // clang-format off
                         { Palette::ring, 5 }, { Palette::text, 6 }, { Palette::dark, 7 }, { Palette::track, 8 },
                         { Palette::thumb, 9 }, { Palette::accent, 11 }, { Palette::buttonAccent, 12 } };
    // clang-format on

    for (const auto& c : cases)
        EXPECT_EQ (c.named, paletteColour (c.index)) << "index " << c.index;
}

TEST (BoxLookAndFeelTest, UsesLargeTextForComboBoxesAndTheirLists)
{
    BoxLookAndFeel lookAndFeel;
    juce::ComboBox small ("small");
    // Only 10 high, so a font fitted to the box could not reach 25.
    small.setSize (40, 10);

    EXPECT_FLOAT_EQ (lookAndFeel.getComboBoxFont (small).getHeight(), 25.0f) << "whatever the box";
    EXPECT_FLOAT_EQ (lookAndFeel.getPopupMenuFont().getHeight(), 25.0f);
    EXPECT_FALSE (lookAndFeel.getPopupMenuFont().isBold());
}
