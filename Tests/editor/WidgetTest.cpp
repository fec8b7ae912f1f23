/*
 * Tests the editor's small controls one at a time, without a plugin instance: sliders, knobs,
 * buttons, text fields and the number field with its arrows. Most tests walk a table whose rows
 * give a set-up and the expected result, and build a new control for each row so that no state
 * carries over. Geometry and colour rules are read directly from the controls, while drags use
 * synthetic mouse events and painting is checked on rendered images. The expected numbers follow
 * from the sizes in the tables, so changing a size means working them out again.
 */
#include "editor/CBoxSlider.h"
#include "editor/CButton.h"
#include "editor/CDbKnob.h"
#include "editor/CDigital.h"
#include "editor/CKnob.h"
#include "editor/CSlider.h"
#include "editor/CTextEditorDb.h"
#include "editor/DbSlider2.h"
#include "editor/Palette.h"

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace cmachine;
using cmachine::testing::render;
using cmachine::testing::SyntheticMouse;

namespace
{
using IntBox = juce::Rectangle<int>;
using FloatBox = juce::Rectangle<float>;
using Style = juce::Slider::SliderStyle;

enum class Kind
{
    slider,
    fader,
    box
};

// Builds any of the three classes behind their common base, so one table can cover them all. Each
// new Kind needs a case in the switch, or the pointer stays null and the calls after it fail.
std::unique_ptr<CSlider> makeSlider (Kind kind, Style style, int width, int height, double start, double end, double value)
{
    std::unique_ptr<CSlider> slider;

    switch (kind)
    {
        case Kind::slider: slider = std::make_unique<CSlider> ("x"); break;
        case Kind::fader: slider = std::make_unique<DbSlider2> ("layer level"); break;
        case Kind::box: slider = std::make_unique<CBoxSlider> ("layer"); break;
    }

    slider->setSliderStyle (style);
    // The range must be set before the value, because a slider limits a value to its current
    // range: -10.5 would not survive the default one. An interval of 0 means no snapping, so drags
    // give exact fractions.
    slider->setRange (start, end, 0.0);
    slider->setValue (value, juce::dontSendNotification);
    slider->setSize (width, height);
    return slider;
}

//==============================================================================
struct GeometryCase
{
    // Shown in the trace when a row fails.
    const char* what;
    Kind kind;
    Style style;
    int width, height;
    // A horizontal track starts 15 pixels in and is 30 shorter than the slider: 260 gives 230. A
    // vertical one centres its 4 pixels with integer division, so a width of 41 gives 37 / 2 = 18.
    IntBox track;
    // A horizontal thumb is 40 pixels wide and travels the width less 40: a quarter of 220 is 55,
    // and the 2 pixel marker starts 19 further on at 74. Vertically the largest value is at the
    // top, so three quarters of the travel lie above: 20 + 0.75 * 180 = 155 for the slider. The
    // fader uses 210 pixels without the offset, giving 157.5, and the box of height 50 gets 20 +
    // 0.75 * (50 - 80) = -2.5.
    FloatBox thumb, marker;
    // A rotary slider of the plain kind has no parts of its own to place, so its rectangles are
    // all empty.
    IntBox valueText, nameText;
};

// All at a quarter of the range, on sizes that make the integer halves truncate.
const GeometryCase geometryCases[] {
    // clang-format off
    { "slider, horizontal", Kind::slider, Style::LinearHorizontal, 260, 80,
      { 15, 28, 230, 4 }, { 55.0f, 20.0f, 40.0f, 20.0f }, { 74.0f, 20.0f, 2.0f, 20.0f }, { 225, 1, 35, 20 }, { 0, 0, 30, 20 } },
    { "slider, vertical", Kind::slider, Style::LinearVertical, 41, 260,
      { 18, 35, 4, 190 }, { 10.0f, 155.0f, 20.0f, 40.0f }, { 10.0f, 174.0f, 20.0f, 2.0f }, { 0, 240, 41, 20 }, { 0, 0, 41, 20 } },
    { "slider, rotary", Kind::slider, Style::Rotary, 60, 60, {}, {}, {}, {}, {} },
    { "fader, vertical", Kind::fader, Style::LinearVertical, 61, 270,
      { 28, 15, 4, 220 }, { 20.0f, 157.5f, 20.0f, 40.0f }, { 20.0f, 178.5f, 20.0f, 2.0f }, { 0, 250, 61, 20 }, { 0, 0, 61, 20 } },
    { "fader, horizontal", Kind::fader, Style::LinearHorizontal, 260, 80,
      { 15, 28, 230, 4 }, { 55.0f, 20.0f, 40.0f, 20.0f }, { 74.0f, 20.0f, 2.0f, 20.0f }, { 225, 1, 35, 20 }, { 0, 0, 30, 20 } },
    { "box, rotary drag", Kind::box, Style::RotaryHorizontalVerticalDrag, 60, 50,
      { 0, 0, 60, 60 }, {}, {}, { 0, 30, 60, 20 }, { 0, 0, 60, 20 } },
    { "box, vertical", Kind::box, Style::LinearVertical, 60, 50,
      { 0, 0, 60, 60 }, { 20.0f, -2.5f, 20.0f, 40.0f }, { 20.0f, 16.5f, 20.0f, 2.0f }, { 0, 30, 60, 20 }, { 0, 0, 60, 20 } },
    { "box, horizontal", Kind::box, Style::LinearHorizontal, 100, 40,
      { 15, 28, 70, 4 }, { 15.0f, 20.0f, 40.0f, 20.0f }, { 34.0f, 20.0f, 2.0f, 20.0f }, { 70, 1, 30, 20 }, { 0, 0, 30, 20 } },
    // clang-format on
};

//==============================================================================
struct Drag
{
    // An absolute position in the component, not a distance from the previous one.
    juce::Point<float> to;
    double expected;
};

// One press followed by one or more drags without a release in between. Each expected value
// therefore depends on the press point and the latest mouse position, not on the earlier drags.
struct DragCase
{
    const char* what;
    Kind kind;
    Style style;
    int width, height;
    double start, end, value;
    juce::Point<float> press;
    std::vector<Drag> drags;
};

// Horizontal travel is 260 - 40 = 220 pixels, so 22 pixels are a tenth of the range; vertically
// 180 pixels make it 18. The fader spreads 96 dB over 210 pixels, so 21 pixels up add 9.6 and
// -10.5 becomes -0.9. The number box ignores where it was grabbed and counts from its top edge: 10
// pixels above give 1 + 1 = 2, 110 above give 12, and inside the box it returns to 1.
const DragCase dragCases[] {
    // clang-format off
    { "slider grabbed at the thumb's centre moves 0.1 per 22 pixels", Kind::slider, Style::LinearHorizontal, 260, 80, 0.0, 1.0, 0.5,
      { 130, 30 }, { { { 152, 30 }, 0.6 }, { { 108, 30 }, 0.4 } } },
    { "slider grabbed off centre keeps the grab point", Kind::slider, Style::LinearHorizontal, 260, 80, 0.0, 1.0, 0.5,
      { 140, 30 }, { { { 140, 30 }, 0.5 }, { { 162, 30 }, 0.6 } } },
    { "slider grabbed beside the track keeps the grab point", Kind::slider, Style::LinearHorizontal, 260, 80, 0.0, 1.0, 0.5,
      { 5, 30 }, { { { 5, 30 }, 0.5 }, { { 27, 30 }, 0.6 } } },
    { "slider dragged beyond its ends stays in range", Kind::slider, Style::LinearHorizontal, 260, 80, -1.0, 1.0, 0.0,
      { 130, 30 }, { { { 600, 30 }, 1.0 }, { { -300, 30 }, -1.0 } } },
    { "vertical slider counts upwards", Kind::slider, Style::LinearVertical, 40, 260, 0.0, 1.0, 0.5,
      { 20, 130 }, { { { 20, 112 }, 0.6 }, { { 20, 148 }, 0.4 } } },
    { "fader moves its range over 210 pixels", Kind::fader, Style::LinearVertical, 60, 270, -84.0, 12.0, -10.5,
      { 30, 70 }, { { { 30, 70 }, -10.5 }, { { 30, 49 }, -0.9 }, { { 30, -400 }, 12.0 } } },
    { "horizontal fader ignores the mouse", Kind::fader, Style::LinearHorizontal, 260, 80, -84.0, 12.0, -10.5,
      { 130, 30 }, { { { 200, 30 }, -10.5 } } },
    { "number box counts 10 pixels per step above its top", Kind::box, Style::RotaryHorizontalVerticalDrag, 60, 50, 1.0, 12.0, 5.0,
      { 30, 10 }, { { { 30, 20 }, 1.0 }, { { 30, -10 }, 2.0 }, { { 30, -110 }, 12.0 }, { { 30, -500 }, 12.0 } } },
    // clang-format on
};

//==============================================================================
/** Which of two colours a pixel is closer to. */
bool isCloserTo (juce::Colour actual, juce::Colour expected, juce::Colour other)
{
    // Adds up the differences in red, green and blue and leaves out alpha. The arc's edges are
    // blended with what lies beneath, so a comparison with one exact colour would be fragile.
    const auto distance = [actual] (juce::Colour c) {
        return std::abs (actual.getRed() - c.getRed()) + std::abs (actual.getGreen() - c.getGreen())
            + std::abs (actual.getBlue() - c.getBlue());
    };

    // A tie counts as not closer.
    return distance (expected) < distance (other);
}

/** The pixel under a knob's arc at the given angle (0 at twelve o'clock, clockwise). */
juce::Colour arcPixel (const juce::Image& image, int knobWidth, float angle)
{
    // The arc is laid out from the width alone, so a knob taller than it is wide keeps its circle
    // at the top. For a width of 58 the centre is (29, 29) and the radius 27, which puts 9 o'clock
    // at pixel (2, 29).
    const auto centre = static_cast<float> (knobWidth) / 2.0f;
    const auto radius = static_cast<float> (knobWidth - 4) / 2.0f;
    return image.getPixelAt (static_cast<int> (centre + radius * std::sin (angle)),
                             static_cast<int> (centre - radius * std::cos (angle)));
}

constexpr auto pi = juce::MathConstants<float>::pi;
} // namespace

//==============================================================================
TEST (SliderGeometryTest, PlacesItsPartsByStyleAndSize)
{
    for (const auto& c : geometryCases)
    {
        SCOPED_TRACE (c.what);
        // A range of 0 to 1 with the value 0.25 puts the thumb at a quarter of its travel in each
        // row.
        const auto slider = makeSlider (c.kind, c.style, c.width, c.height, 0.0, 1.0, 0.25);

        EXPECT_EQ (slider->getTrackBounds(), c.track);
        // Compared without a tolerance, which works because the quarters and halves in the table
        // are exact in floating point.
        EXPECT_EQ (slider->getThumbBounds(), c.thumb);
        EXPECT_EQ (slider->getMarkerBounds(), c.marker);
        EXPECT_EQ (slider->getValueTextBounds(), c.valueText);
        EXPECT_EQ (slider->getNameTextBounds(), c.nameText);
    }
}

TEST (SliderDragTest, PressDoesNotMoveAndDragKeepsTheGrabPoint)
{
    for (const auto& c : dragCases)
    {
        SCOPED_TRACE (c.what);
        auto slider = makeSlider (c.kind, c.style, c.width, c.height, c.start, c.end, c.value);
        SyntheticMouse mouse (*slider);

        mouse.press (c.press);
        // Checked before any drag: clicking on a slider must not make the value jump, not even
        // beside the track or in the number box.
        EXPECT_DOUBLE_EQ (slider->getValue(), c.value) << "a press alone";

        for (const auto& drag : c.drags)
        {
            // The mouse stays down between drags, so a drag that ran past an end has to come back
            // correctly on the next one.
            mouse.dragTo (drag.to);
            EXPECT_NEAR (slider->getValue(), drag.expected, 1.0e-9) << "dragged to " << drag.to.toString();
        }

        mouse.release();
    }
}

TEST (SliderPaintTest, DrawsTrackThumbAndMarkerInThePalette)
{
    const auto slider = makeSlider (Kind::slider, Style::LinearHorizontal, 260, 80, 0.0, 1.0, 0.5);
    // At 0.5 the thumb spans x 110 to 150 and y 20 to 40, with the marker in its middle at 129 to
    // 131. The probes below are chosen from these bounds.
    const auto image = render (*slider);

    EXPECT_TRUE (cmachine::testing::hasColour (image, 130, 30, Palette::accent)) << "marker at the thumb's centre";
    EXPECT_TRUE (cmachine::testing::hasColour (image, 118, 35, Palette::thumb)) << "thumb";
    EXPECT_TRUE (cmachine::testing::hasColour (image, 40, 29, Palette::track)) << "groove";
    // A transparent pixel shows that the slider fills no background of its own, so whatever lies
    // behind it stays visible.
    EXPECT_EQ (image.getPixelAt (40, 50).getAlpha(), 0) << "nothing below the groove";
}

TEST (SliderPaintTest, WritesTheValueWithTwoDecimalsAndOptionallyNegated)
{
    struct Case
    {
        double value;
        bool negated;
        const char* shown;
    };
    // Negating affects the text alone, not the value: 45 reads "-45.00" and -90 reads "90.00".
    // Zero must not turn into "-0.00".
    const Case cases[] { { 0.5, false, "0.50" }, { 45.0, true, "-45.00" }, { -90.0, true, "90.00" }, { 0.0, true, "0.00" } };

    CSlider slider ("azim");
    // The tested values are multiples of the 0.5 interval, so snapping leaves them unchanged.
    slider.setRange (-180.0, 180.0, 0.5);

    for (const auto& c : cases)
    {
        slider.setNegateDisplay (c.negated);
        slider.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (slider.getDisplayedValueText(), c.shown);
    }
}

//==============================================================================
TEST (KnobTest, AnglesFollowTheLinearAndTheSquaredLaw)
{
    struct Case
    {
        const char* what;
        bool decibels;
        bool centred;
        double start, end, value;
        float arcStart, valueAngle;
    };
    // The sweep runs from 1.25 pi to 2.75 pi, clockwise from twelve o'clock, and 2 pi points
    // straight up. A linear knob turns by its proportion, so the middle gives 1.25 pi + 0.5 * 1.5
    // pi = 2 pi. The dB knob squares it first: -36 is half of the range, 0.5 * 0.5 = 0.25, and the
    // angle is 1.625 pi. A centred arc begins at 2 pi instead.
    const Case cases[] {
        // clang-format off
        { "knob at its start",                false, false,   0.0,  2.0,   0.0, 1.25f * pi, 1.25f * pi },
        { "knob in the middle",               false, false,   0.0,  2.0,   1.0, 1.25f * pi, 2.0f * pi },
        { "centred knob in the middle",       false, true,    0.0,  2.0,   1.0, 2.0f * pi,  2.0f * pi },
        { "centred knob at its end",          false, true,    0.0,  2.0,   2.0, 2.0f * pi,  2.75f * pi },
        { "dB knob at its start",             true,  false, -84.0, 12.0, -84.0, 1.25f * pi, 1.25f * pi },
        { "dB knob in the middle: a quarter", true,  false, -84.0, 12.0, -36.0, 1.25f * pi, 1.625f * pi },
        { "dB knob at its end",               true,  false, -84.0, 12.0,  12.0, 1.25f * pi, 2.75f * pi },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Both classes are used through the plain knob's type, so the squared law has to take
        // effect through virtual calls.
        std::unique_ptr<CKnob> knob = c.decibels ? std::make_unique<CDbKnob> ("reverb") : std::make_unique<CKnob> ("width");
        knob->setRange (c.start, c.end, 0.0);
        knob->setValue (c.value, juce::dontSendNotification);
        knob->setCentredArc (c.centred);

        EXPECT_NEAR (knob->getArcStartAngle(), c.arcStart, 1.0e-5f);
        EXPECT_NEAR (knob->getValueAngle(), c.valueAngle, 1.0e-5f);
    }
}

TEST (KnobTest, PaintsTheValueArcOnlyBetweenItsAngles)
{
    struct Case
    {
        const char* what;
        bool decibels;
        bool centred;
        double start, end, value;
        float probe;
        bool lit;
    };
    // The probe angles lie well inside or outside the arc. A dB knob at -36 ends at 1.625 pi, so
    // 1.5 pi is lit and 1.75 pi is not. A centred knob at 1.5 out of 2 covers 2 pi to 2.375 pi,
    // which includes 2.25 pi.
    const Case cases[] {
        // clang-format off
        { "dB knob at its start draws no arc",         true,  false, -84.0, 12.0, -84.0, 1.5f * pi,  false },
        { "dB knob in the middle reaches 9 o'clock",   true,  false, -84.0, 12.0, -36.0, 1.5f * pi,  true },
        { "dB knob in the middle stops before 10:30",  true,  false, -84.0, 12.0, -36.0, 1.75f * pi, false },
        { "linear knob in the middle passes 10:30",    false, false,   0.0,  1.0,   0.5, 1.75f * pi, true },
        { "centred knob in the middle draws no arc",   false, true,    0.0,  2.0,   1.0, 1.75f * pi, false },
        { "centred knob at three quarters goes right", false, true,    0.0,  2.0,   1.5, 2.25f * pi, true },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::unique_ptr<CKnob> knob = c.decibels ? std::make_unique<CDbKnob> ("reverb") : std::make_unique<CKnob> ("width");
        knob->setSliderStyle (Style::RotaryHorizontalVerticalDrag);
        // Removes the slider's text box, which would otherwise take room from the knob and shift
        // the arc away from the probed pixels.
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob->setRange (c.start, c.end, 0.0);
        knob->setValue (c.value, juce::dontSendNotification);
        knob->setCentredArc (c.centred);
        knob->setSize (58, 80);

        const auto pixel = arcPixel (render (*knob), 58, c.probe);
        // An unlit pixel must look like the track, not merely differ from the accent, so the full
        // groove has to be painted under the value arc.
        EXPECT_TRUE (c.lit ? isCloserTo (pixel, Palette::accent, Palette::track)
                           : isCloserTo (pixel, Palette::track, Palette::accent))
            << pixel.toDisplayString (true);
    }
}

//==============================================================================
TEST (ButtonTest, FillAndTextFollowTheState)
{
    struct Case
    {
        bool on, highlighted, down;
        juce::uint32 fill, text;
    };
    // Colours are alpha, red, green, blue. A button that is on looks the same whether hovered or
    // pressed. Pressing one that is off already gives it a bright fill and the dark text of the on
    // state, while hovering only lightens its grey.
    const Case cases[] {
        // clang-format off
        { true,  false, false, 0xfffccc41, 0xff202020 },
        { true,  true,  false, 0xfffcd052, 0xff202020 },
        { true,  false, true,  0xfffcd052, 0xff202020 },
        { false, false, true,  0xfffcce4a, 0xff202020 },
        { false, true,  false, 0xff616161, 0xffb4b4b4 },
        { false, false, false, 0xff525252, 0xffb4b4b4 },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("on ") + (c.on ? "1" : "0") + " highlighted " + (c.highlighted ? "1" : "0") + " down " + (c.down ? "1" : "0"));
        // The look is computed from the three flags alone, so the states can be checked without
        // creating a button or moving a mouse.
        const auto look = CButton::getLook (c.on, c.highlighted, c.down);
        EXPECT_EQ (look.fill, juce::Colour (c.fill)) << look.fill.toDisplayString (true);
        EXPECT_EQ (look.text, juce::Colour (c.text));
    }
}

TEST (ButtonTest, PaintsTheFillOfItsState)
{
    CButton button ("pair");
    button.setSize (58, 30);
    // The probe is near the left end at half height, inside the fill and clear of the centred
    // text.
    EXPECT_TRUE (cmachine::testing::hasColour (render (button), 8, 15, Palette::control));

    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (cmachine::testing::hasColour (render (button), 8, 15, Palette::buttonAccent));
}

//==============================================================================
TEST (TextFieldTest, KeepsOnlyAllowedCharactersUpToItsLength)
{
    CTextEditor address ("IP Address");
    // Characters are dropped one by one, and reading continues after a rejected one: the space,
    // the letters and the colon vanish, but the digits behind them are kept and join the address.
    address.insertTextAtCaret ("192.168.1.20 port:5341");
    EXPECT_EQ (address.getText(), "192.168.1.205341");

    CTextEditorDb level ("layerSliderDisplay");
    // All seven characters are allowed in a level, so it is the length limit of five that cuts the
    // text to "-12.3".
    level.insertTextAtCaret ("-12.345");
    EXPECT_EQ (level.getText(), "-12.3");
}

TEST (TextFieldTest, TheDecibelFieldLimitsWhatWasTypedWhenItPaints)
{
    struct Case
    {
        const char* typed;
        const char* shown;
    };
    // The limits are -84 and 12, and both ends are themselves allowed. A lone minus is not a
    // number yet and stays as typed, so a repaint does not destroy an entry that is still being
    // written.
    const Case cases[] { { "13", "12" }, { "-100", "-84" }, { "-84", "-84" }, { "12", "12" }, { "-", "-" }, { "7.5", "7.5" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        CTextEditorDb field ("layerSliderDisplay");
        field.setSize (54, 20);
        field.insertTextAtCaret (c.typed);
        // Must be checked before rendering, because painting is what rewrites the text.
        EXPECT_EQ (field.getText(), c.typed) << "typing alone keeps the text";

        // Rendered for its side effect on the text; the image itself is not needed.
        render (field);
        EXPECT_EQ (field.getText(), c.shown);
    }
}

TEST (DigitalTest, LaysOutArrowsAroundTheField)
{
    CDigital digital ("object number");
    digital.setSize (75, 29);

    EXPECT_EQ (digital.getDecrementButton().getBounds(), IntBox (0, 0, 20, 28));
    // The field starts 2 pixels after the left arrow, at 20 + 2 = 22, and ends at 22 + 33 = 55,
    // again 2 pixels before the right arrow at 57.
    EXPECT_EQ (digital.getField().getBounds(), IntBox (22, 6, 33, 19));
    EXPECT_EQ (digital.getIncrementButton().getBounds(), IntBox (57, 0, 20, 28));
    EXPECT_EQ (digital.getDecrementButton().getName(), "<");
    EXPECT_EQ (digital.getIncrementButton().getName(), ">");
}
