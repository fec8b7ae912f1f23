#include "core/EditorViewExtension.h"
#include "editor/Palette.h"

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cmachine;
using namespace cmachine::testing;

namespace
{
namespace P = ParameterIndex;
using IntBox = juce::Rectangle<int>;

class ResizeTest : public EditorFixture
{
protected:
    /** The next test opens its editors at the default size, as in a new process. */
    void TearDown() override
    {
        EditorFixture::TearDown();
        CPlugin fresh;
        const std::unique_ptr<juce::AudioProcessorEditor> opened (fresh.createEditorIfNeeded());
        resize (dynamic_cast<CPluginEditor&> (*opened), 650, 420);
    }

    /** Opens the editor of the fixture's instance at a size of its own, in
        thousandths of the default size. */
    CPluginEditor& openEditorAt (int size)
    {
        plugin->setEditorSize (size);
        return openEditor();
    }

    /** Resizes the editor as a drag of its corner does: through its
        constrainer, the bottom-right corner moving. */
    static void resize (CPluginEditor& anEditor, int width, int height)
    {
        anEditor.getConstrainer()->setBoundsForComponent (&anEditor, anEditor.getBounds().withSize (width, height), false, false, true, true);
    }

    /** A new instance into which a host restores what the given one saved. */
    static std::unique_ptr<CPlugin> restoredFrom (CPlugin& saved)
    {
        juce::MemoryBlock state;
        saved.getStateInformation (state);
        auto restored = std::make_unique<CPlugin>();
        restored->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        return restored;
    }

    static IntBox boundsOfEditorOf (CPlugin& instance)
    {
        const std::unique_ptr<juce::AudioProcessorEditor> opened (instance.createEditorIfNeeded());
        return opened->getBounds();
    }
};

/** A point of the editor at its default size, and the colour painted there. */
struct Probe
{
    const char* what;
    juce::Point<int> at;
    juce::Colour colour;
};

// Each well inside an area of one colour, so that a pixel at half the size,
// the average of four, still has it.
const Probe probes[] {
    // clang-format off
    { "background",            { 1, 1 },     Palette::background },
    { "panel",                 { 375, 100 }, Palette::panel },
    { "divider",               { 381, 200 }, Palette::background },
    { "logo's ball",           { 26, 394 },  Palette::accent },
    { "pad",                   { 80, 100 },  Palette::background },
    { "the object's ball",     { 182, 216 }, Palette::accent },
    { "OSC, on",               { 478, 35 },  Palette::buttonAccent },
    { "ADM, off",              { 588, 35 },  Palette::control },
    { "the layer's switch",    { 590, 406 }, Palette::buttonAccent },
    // clang-format on
};

juce::Point<int> scaled (juce::Point<int> point, float scale)
{
    return (point.toFloat() * scale).toInt();
}
} // namespace

//==============================================================================
TEST_F (ResizeTest, PaintsTheDefaultLayoutScaledAsAWhole)
{
    struct Case
    {
        int size;
        float scale;
        IntBox bounds;
    };
    const Case cases[] { { 500, 0.5f, { 0, 0, 325, 210 } }, { 1000, 1.0f, { 0, 0, 650, 420 } }, { 2000, 2.0f, { 0, 0, 1300, 840 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        openEditorAt (c.size);
        tick();
        ASSERT_EQ (editor->getBounds(), c.bounds);
        const auto image = render (*editor);

        for (const auto& probe : probes)
        {
            const auto at = scaled (probe.at, c.scale);
            EXPECT_TRUE (hasColour (image, at.x, at.y, probe.colour)) << probe.what << " at " << at.toString();
        }

        // The surface's border is one pixel wide at the default size, and as
        // many as the scale makes of it: drawn anew, not an image enlarged.
        if (c.scale >= 1.0f)
        {
            const auto lineWidth = juce::roundToInt (c.scale);
            const auto border = scaled ({ 60, 200 }, c.scale);

            for (int x = 0; x < lineWidth; ++x)
                EXPECT_TRUE (hasColour (image, border.x + x, border.y, Palette::field)) << "border pixel " << x;

            EXPECT_TRUE (hasColour (image, border.x + lineWidth, border.y, Palette::background)) << "inside the border";
        }

        editor.reset();
    }
}

TEST_F (ResizeTest, EveryControlKeepsItsBoundsAndIsHitWhereItIsDrawn)
{
    for (const auto size : { 500, 1500, 2000 })
    {
        SCOPED_TRACE (size);
        openEditorAt (size);
        editor->setVisible (true); // as in a host's window, where hits are looked for
        const auto scale = static_cast<float> (size) / 1000.0f;

        for (const auto index : { surfaceChild, xSliderChild, layerFaderChild, pairButtonChild, addressFieldChild, admButtonChild })
        {
            auto* child = editor->getChildComponent (index);
            SCOPED_TRACE (child->getName());
            const auto centre = child->getBounds().getCentre();
            EXPECT_EQ (child->getBoundsInParent(), (child->getBounds().toFloat() * scale).getSmallestIntegerContainer());

            auto* hit = editor->getComponentAt (scaled (centre, scale));
            EXPECT_TRUE (hit == child || (hit != nullptr && child->isParentOf (hit))) << (hit ? hit->getName() : "none") << " at " << scaled (centre, scale).toString();
        }

        editor.reset();
    }
}

TEST_F (ResizeTest, TheCornerResizesWithinTheLimitsAtTheSameAspectRatio)
{
    struct Case
    {
        const char* what;
        int width, height;
        IntBox bounds;
        int size;
    };
    const Case cases[] {
        // clang-format off
        { "half again",          975,  630,  { 0, 0, 975, 630 },   1500 },
        { "beyond the largest",  4000, 3000, { 0, 0, 1300, 840 },  2000 },
        { "below the smallest",  100,  60,   { 0, 0, 325, 210 },   500 },
        { "only wider",          1300, 420,  { 0, 0, 1300, 840 },  2000 },
        // clang-format on
    };

    openEditor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        resize (*editor, 650, 420);
        resize (*editor, c.width, c.height);
        EXPECT_EQ (editor->getBounds(), c.bounds);
        EXPECT_EQ (plugin->getEditorSize(), c.size) << "the instance remembers the size";

        // The corner grows with the editor, in its bottom-right corner.
        const auto& corner = child<juce::ResizableCornerComponent> (resizerChild);
        EXPECT_EQ (corner.getBounds().getBottomRight(), editor->getLocalBounds().getBottomRight());
        EXPECT_EQ (corner.getWidth(), juce::roundToInt (18.0f * static_cast<float> (c.size) / 1000.0f));

        for (auto* control : editor->getChildren())
        {
            if (control != &corner && control->isVisible() && dynamic_cast<juce::TooltipWindow*> (control) == nullptr)
            {
                EXPECT_FALSE (control->getBoundsInParent().intersects (corner.getBounds())) << control->getName();
            }
        }
    }
}

// An instance that has a size opens at it; one that has none yet opens at the
// size the user last gave an editor of the process; one that a session
// restores has the session's, the default where it holds none.
TEST_F (ResizeTest, AnEditorOpensAtItsInstancesSizeOrAtTheSizeLastGiven)
{
    openEditorAt (800);
    EXPECT_EQ (editor->getBounds(), IntBox (0, 0, 520, 336)) << "the instance's own size";
    resize (*editor, 975, 630);
    editor.reset();

    CPlugin fresh;
    EXPECT_EQ (boundsOfEditorOf (fresh), IntBox (0, 0, 975, 630)) << "a new instance: the size last given";
    EXPECT_EQ (fresh.getEditorSize(), 1500) << "which is the new instance's from then on";

    CPlugin neverOpened;
    const auto restored = restoredFrom (neverOpened);
    EXPECT_EQ (boundsOfEditorOf (*restored), IntBox (0, 0, 650, 420)) << "a session saved at the default size";

    const auto sized = restoredFrom (*plugin);
    EXPECT_EQ (boundsOfEditorOf (*sized), IntBox (0, 0, 975, 630)) << "a session saved with a size";
}
