/*
 * Drives a single surface directly, with no editor around it, and checks mouse and key input, the
 * gestures the host sees and the painted pixels. Input reaches the surface through SyntheticMouse
 * or keyPressed, the surface writes to the plugin's parameters, and the tests read the result back
 * from there; for painting they set parameters and render the surface to an image. A fresh surface
 * starts with the main ball grabbed, so tests in which a press must hit or miss by its place end
 * that grab first. The surface's active ball and the plugin's active position are separate states,
 * which can differ once the pair is hidden.
 */
#include "editor/CSurfaceSlider.h"
#include "editor/Palette.h"

#include "EditorTestSupport.h"
#include "HostCallRecorder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cmachine;
using cmachine::testing::hasColour;
using cmachine::testing::render;
using cmachine::testing::SyntheticMouse;
using cmachine::testing::waitUntil;

namespace
{
namespace P = ParameterIndex;

class SurfaceTest : public ::testing::Test
{
protected:
    SurfaceTest()
    {
        // The pixel figures in these tests rest on this size. With 22 pixels of inset on each side
        // 216 are left, so x lands on 22 + 216 * x and y on 22 + 216 * (1 - y); the middle, (0.5,
        // 0.5), is pixel (130, 130).
        surface.setSize (260, 260);
        surface.setObjectNumber (1); // a narrow label, clear of the pixels probed below
        // Both balls start at the same place, so a test that has to tell them apart moves at least
        // one of them first.
        setPosition (CSurfaceSlider::mainBall, 0.5f, 0.5f, 0.5f);
        setPosition (CSurfaceSlider::partnerBall, 0.5f, 0.5f, 0.5f);
    }

    void setPosition (CSurfaceSlider::Ball ball, float x, float y, float z)
    {
        // The y and z indices are reached by adding 1 and 2, so x, y, z and likewise x2, y2, z2
        // have to stay next to each other in this order.
        const auto first = ball == CSurfaceSlider::partnerBall ? P::x2 : P::x;
        plugin.setParameterValue (ChangeSource::link, first, x);
        plugin.setParameterValue (ChangeSource::link, first + 1, y);
        plugin.setParameterValue (ChangeSource::link, first + 2, z);
    }

    juce::Point<float> position (CSurfaceSlider::Ball ball) const
    {
        const auto first = ball == CSurfaceSlider::partnerBall ? P::x2 : P::x;
        return { plugin.getParameterValue (first), plugin.getParameterValue (first + 1) };
    }

    /** Ends the grab that a fresh surface starts with. */
    void releaseInitialGrab() { mouse.release(); }

    bool isUserGestureOpen (int index) const
    {
        return plugin.getFloatParameter (index)->getGesture().isUserGestureOpen();
    }

    static void expectPosition (juce::Point<float> actual, float x, float y)
    {
        // The tolerance leaves room for positions that step by 0.001: a drag to 38 / 216 = 0.17593
        // may come back as 0.176.
        EXPECT_NEAR (actual.x, x, 1.0e-3f);
        EXPECT_NEAR (actual.y, y, 1.0e-3f);
    }

    // The order of these members matters: the surface is built on the plugin and the mouse on the
    // surface, and they are destroyed in reverse.
    CPlugin plugin;
    CSurfaceSlider surface { plugin };
    SyntheticMouse mouse { surface };
};

/** A key as the surface gets it with the keyboard focus. */
juce::KeyPress keyOf (int keyCode, bool shift = false)
{
    return { keyCode, shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys::noModifiers, 0 };
}

/** The calls the host heard, as (kind, index), values included. */
std::vector<std::pair<cmachine::testing::HostCallRecorder::Kind, int>> callsOf (cmachine::testing::HostCallRecorder& recorder)
{
    std::vector<std::pair<cmachine::testing::HostCallRecorder::Kind, int>> calls;

    // Taking the calls also empties the recorder, so what is read afterwards covers only later
    // calls.
    for (const auto& call : recorder.take())
        calls.emplace_back (call.kind, call.index);

    return calls;
}

/** A point at a distance from a centre, towards the upper left (clear of the cross and the label). */
juce::Point<int> diagonalFrom (juce::Point<float> centre, float distance)
{
    // Splits the distance evenly over both axes and rounds down to a pixel. For the centre (130,
    // 130) and distance 9 the offset is 6.36, which gives pixel (123, 123).
    const auto offset = distance / std::sqrt (2.0f);
    return { static_cast<int> (std::floor (centre.x - offset)), static_cast<int> (std::floor (centre.y - offset)) };
}
} // namespace

//==============================================================================
TEST_F (SurfaceTest, TheFirstPressMovesTheMainBallAndLaterMissesDoNothing)
{
    // The ball sits at (130, 130), 99 pixels away, and moves all the same because of the initial
    // grab. x becomes (60 - 22) / 216 and y becomes 1 - (200 - 22) / 216, about 0.176 each.
    mouse.press ({ 60, 200 });
    expectPosition (position (CSurfaceSlider::mainBall), 38.0f / 216.0f, 1.0f - 178.0f / 216.0f);
    EXPECT_EQ (surface.getGrabbedBall(), CSurfaceSlider::mainBall);
    mouse.release();
    EXPECT_EQ (surface.getGrabbedBall(), CSurfaceSlider::noBall);

    const auto before = position (CSurfaceSlider::mainBall);
    // The ball is now at (60, 200), far from this press, and the initial grab is over, so the drag
    // has nothing to carry.
    mouse.press ({ 230, 30 });
    mouse.dragTo ({ 100, 100 });
    mouse.release();
    EXPECT_EQ (position (CSurfaceSlider::mainBall), before);
}

TEST_F (SurfaceTest, MapsPointsInsideTheInsetAndLimitsThoseBeyondIt)
{
    struct Case
    {
        juce::Point<float> to;
        float x, y;
    };
    // (76, 184) gives 54 / 216 = 0.25 and 1 - 162 / 216 = 0.25. For (300, -40) x would be 278 /
    // 216 and y 1 + 62 / 216, both limited to 1; the ball thus keeps following a drag that has
    // left the surface.
    const Case cases[] { { { 22, 22 }, 0.0f, 1.0f }, { { 238, 238 }, 1.0f, 0.0f }, { { 130, 130 }, 0.5f, 0.5f },
                         // clang-format off
                         { { 76, 184 }, 0.25f, 0.25f }, { { 0, 0 }, 0.0f, 1.0f }, { { 300, -40 }, 1.0f, 1.0f },
                         { { -5, 400 }, 0.0f, 0.0f } };
    // clang-format on

    mouse.press ({ 130, 130 });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.to.toString());
        mouse.dragTo (c.to);
        expectPosition (position (CSurfaceSlider::mainBall), c.x, c.y);
    }

    mouse.release();
}

TEST_F (SurfaceTest, ThePartnerCanBeGrabbedOnlyWhileThePairIsShown)
{
    setPosition (CSurfaceSlider::partnerBall, 0.8f, 0.8f, 0.5f);
    // This is 22 + 216 * 0.8 across and 22 + 216 * 0.2 down.
    const juce::Point<float> partnerCentre { 194.8f, 65.2f };
    // With the initial grab still open, the press below would move the main ball wherever it
    // landed.
    releaseInitialGrab();

    // The partner is hidden and the main ball is about 92 pixels away, so this press hits neither.
    mouse.press (partnerCentre);
    mouse.dragTo ({ 40, 40 });
    mouse.release();
    expectPosition (position (CSurfaceSlider::partnerBall), 0.8f, 0.8f);
    expectPosition (position (CSurfaceSlider::mainBall), 0.5f, 0.5f);
    EXPECT_EQ (plugin.getActivePosition(), 1);

    surface.setPairShown (true);
    // setPosition has left a position2 change for the editor. It is waited for and then taken, so
    // that the check after the press can only be met by a new change. Taken without waiting, the
    // old one might still arrive later.
    cmachine::testing::waitForDelivery (plugin);
    plugin.takeChange (ConsumerSlot::editor, ChangeCode::position2);

    mouse.press (partnerCentre);
    EXPECT_EQ (surface.getActiveBall(), CSurfaceSlider::partnerBall);
    EXPECT_EQ (plugin.getActivePosition(), 2);
    // The change is delivered asynchronously, hence the polling; peeking leaves it in place
    // between tries.
    EXPECT_TRUE (waitUntil ([this] { return plugin.peekChange (ConsumerSlot::editor, ChangeCode::position2); }));

    mouse.dragTo ({ 130, 200 });
    mouse.release();
    expectPosition (position (CSurfaceSlider::partnerBall), 0.5f, 1.0f - 178.0f / 216.0f);
    expectPosition (position (CSurfaceSlider::mainBall), 0.5f, 0.5f);
}

TEST_F (SurfaceTest, GesturesOpenOnTheGrabbedBallsCoordinatesUntilRelease)
{
    struct Case
    {
        const char* what;
        juce::Point<float> press;
        int grabbedX, grabbedY, otherX, otherY;
    };
    const Case cases[] { { "main ball", { 130, 130 }, P::x, P::y, P::x2, P::y2 },
                         { "partner", { 194, 66 }, P::x2, P::y2, P::x, P::y } };

    surface.setPairShown (true);
    releaseInitialGrab();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The drag in the case before moved a ball by 10 pixels, about 0.046 on each axis. Both
        // are put back so that the press points hit again.
        setPosition (CSurfaceSlider::mainBall, 0.5f, 0.5f, 0.5f);
        setPosition (CSurfaceSlider::partnerBall, 0.8f, 0.8f, 0.5f);

        mouse.press (c.press);
        // Moves along both axes, so that x and y of the grabbed ball are both involved.
        mouse.dragTo (c.press + juce::Point<float> (10, 10));
        EXPECT_TRUE (isUserGestureOpen (c.grabbedX));
        EXPECT_TRUE (isUserGestureOpen (c.grabbedY));
        EXPECT_FALSE (isUserGestureOpen (c.otherX));
        EXPECT_FALSE (isUserGestureOpen (c.otherY));
        EXPECT_FALSE (isUserGestureOpen (P::z)) << "z is only shown";

        mouse.release();

        for (const auto index : { P::x, P::y, P::x2, P::y2 })
            EXPECT_FALSE (isUserGestureOpen (index)) << "index " << index;
    }
}

TEST_F (SurfaceTest, HidingThePairMakesTheMainBallActiveButKeepsTheActivePosition)
{
    setPosition (CSurfaceSlider::partnerBall, 0.8f, 0.8f, 0.5f);
    surface.setPairShown (true);
    releaseInitialGrab();
    // The partner's centre is (194.8, 65.2), about one pixel from here, so this press makes it the
    // active ball.
    mouse.press ({ 194, 66 });
    mouse.release();
    ASSERT_EQ (surface.getActiveBall(), CSurfaceSlider::partnerBall);

    surface.setPairShown (false);
    EXPECT_EQ (surface.getActiveBall(), CSurfaceSlider::mainBall);
    EXPECT_EQ (plugin.getActivePosition(), 2) << "the sliders keep editing the partner until the main ball is pressed";
}

//==============================================================================
TEST_F (SurfaceTest, DrawsTheBallAtItsPositionWithARadiusThatGrowsWithZ)
{
    struct Case
    {
        float x, y, z;
        juce::Point<float> centre;
        float radius;
    };
    // The radius follows 11 + 9 * z, so z = 0.5 gives 15.5. Position (1, 0) is pixel (238, 238);
    // even the largest ball, with radius 20, would end at 258 there and stay within the 260
    // pixels.
    const Case cases[] { { 0.5f, 0.5f, 0.0f, { 130, 130 }, 11.0f }, { 0.5f, 0.5f, 1.0f, { 130, 130 }, 20.0f }, { 0.25f, 0.75f, 0.5f, { 76, 76 }, 15.5f }, { 1.0f, 0.0f, 0.0f, { 238, 238 }, 11.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.centre.toString() + " r " + juce::String (c.radius));
        setPosition (CSurfaceSlider::mainBall, c.x, c.y, c.z);

        const auto shape = surface.getBallShape (CSurfaceSlider::mainBall);
        EXPECT_NEAR (shape.centre.x, c.centre.x, 1.0e-3f);
        EXPECT_NEAR (shape.centre.y, c.centre.y, 1.0e-3f);
        EXPECT_NEAR (shape.radius, c.radius, 1.0e-3f);

        const auto image = render (surface);
        const auto centre = c.centre.toInt();
        // For radius 11 at the middle this is pixel (130, 121), 9 above the centre. The cast drops
        // the half of 15.5, which only brings the probe further inside.
        EXPECT_TRUE (hasColour (image, centre.x, centre.y - static_cast<int> (c.radius) + 2, Palette::accent)) << "just inside, above";
        const auto inside = diagonalFrom (c.centre, c.radius - 2.0f);
        EXPECT_TRUE (hasColour (image, inside.x, inside.y, Palette::accent)) << "just inside, diagonally";
        // Looked for on the diagonal because the cross runs through the middle of the pad:
        // straight above a centred ball the pixel would have the line's colour and not the
        // background's.
        const auto outside = diagonalFrom (c.centre, c.radius + 2.0f);
        EXPECT_TRUE (hasColour (image, outside.x, outside.y, Palette::background)) << "just outside";
    }
}

TEST_F (SurfaceTest, RingsTheActiveBallOnlyWhileThePairIsShown)
{
    setPosition (CSurfaceSlider::mainBall, 0.25f, 0.25f, 0.0f);
    setPosition (CSurfaceSlider::partnerBall, 0.75f, 0.75f, 0.0f);
    const juce::Point<float> mainCentre { 76, 184 }, partnerCentre { 184, 76 };
    const auto ringAt = [this] (juce::Point<float> centre) {
        // At z = 0 the radius is 11, so this looks 2.5 pixels outside the ball; for the main
        // centre (76, 184) that is pixel (66, 174). Each call renders afresh and so sees the
        // latest state.
        const auto point = diagonalFrom (centre, 11.0f + 2.5f);
        return hasColour (render (surface), point.x, point.y, Palette::ring);
    };

    EXPECT_FALSE (ringAt (mainCentre)) << "pair hidden";

    surface.setPairShown (true);
    EXPECT_TRUE (ringAt (mainCentre)) << "pair shown, main ball active";
    EXPECT_FALSE (ringAt (partnerCentre));

    releaseInitialGrab();
    mouse.press (partnerCentre);
    mouse.release();
    EXPECT_FALSE (ringAt (mainCentre));
    EXPECT_TRUE (ringAt (partnerCentre)) << "partner active";
}

TEST_F (SurfaceTest, JoinsThePairWithALineOnlyWhileItIsShown)
{
    // Positions step by 0.001, so the centres land near, not on, the middle of
    // pixel row 184, and the 1 pixel line covers that row only to 93 %.
    constexpr auto y = 0.248f;
    constexpr auto blendTolerance = 20;
    // At y = 0.248 the centres are at 22 + 216 * 0.752 = 184.43, and the line spans 183.93 to
    // 184.93. With 0.25 it would lie on the edge at 184 and be split evenly over two rows.
    setPosition (CSurfaceSlider::mainBall, 0.25f, y, 0.0f);
    setPosition (CSurfaceSlider::partnerBall, 0.75f, y, 0.0f);

    // Column 110 is between the balls, which end at 87 and begin again at 173, and it misses the
    // cross's vertical line at 129.
    EXPECT_TRUE (hasColour (render (surface), 110, 184, Palette::background));

    surface.setPairShown (true);
    EXPECT_TRUE (hasColour (render (surface), 110, 184, Palette::accent, blendTolerance));
}

TEST_F (SurfaceTest, DrawsTheBorderAndTheCrossOnTheDarkPad)
{
    // Puts the ball at about (216, 44) with radius 11, away from the pixels probed below. Columns
    // 0 and 259 are the outermost ones of the surface.
    setPosition (CSurfaceSlider::mainBall, 0.9f, 0.9f, 0.0f);
    const auto image = render (surface);

    EXPECT_TRUE (hasColour (image, 0, 60, Palette::field)) << "border";
    EXPECT_TRUE (hasColour (image, 259, 200, Palette::field)) << "border";
    EXPECT_TRUE (hasColour (image, 60, 129, Palette::field)) << "horizontal line";
    EXPECT_TRUE (hasColour (image, 129, 200, Palette::field)) << "vertical line";
    EXPECT_TRUE (hasColour (image, 60, 60, Palette::background)) << "pad";
    EXPECT_TRUE (hasColour (image, 3, 60, Palette::background)) << "inside the border";
}

//==============================================================================
TEST_F (SurfaceTest, TheArrowsMoveTheActiveBallByAStepAndStopAtTheEdges)
{
    using K = juce::KeyPress;
    struct Case
    {
        const char* what;
        juce::KeyPress key;
        float fromX, fromY;
        float x, y;
    };
    // A key moves the ball by 0.01, with shift by 0.1, and the result is limited: 0.05 - 0.1 ends
    // at 0 and 0.95 + 0.1 at 1. At the edge the key is still taken although nothing moves.
    const Case cases[] {
        // clang-format off
        { "right",              keyOf (K::rightKey),       0.5f,   0.5f,  0.51f, 0.5f },
        { "left",               keyOf (K::leftKey),        0.5f,   0.5f,  0.49f, 0.5f },
        { "up: y grows upwards", keyOf (K::upKey),         0.5f,   0.5f,  0.5f,  0.51f },
        { "down",               keyOf (K::downKey),        0.5f,   0.5f,  0.5f,  0.49f },
        { "shift, right",       keyOf (K::rightKey, true), 0.5f,   0.5f,  0.6f,  0.5f },
        { "shift, down",        keyOf (K::downKey, true),  0.5f,   0.5f,  0.5f,  0.4f },
        { "right at the edge",  keyOf (K::rightKey),       1.0f,   0.3f,  1.0f,  0.3f },
        { "shift, left, held",  keyOf (K::leftKey, true),  0.05f,  0.3f,  0.0f,  0.3f },
        { "shift, up, held",    keyOf (K::upKey, true),    0.2f,   0.95f, 0.2f,  1.0f },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setPosition (CSurfaceSlider::mainBall, c.fromX, c.fromY, 0.5f);
        // The initial grab is still open here and does not hold the keys back, whereas a ball held
        // by a real press ignores them.
        EXPECT_TRUE (surface.keyPressed (c.key)) << "the surface takes the key";
        expectPosition (position (CSurfaceSlider::mainBall), c.x, c.y);
    }

    // Shortcuts with other modifiers are the host's.
    const juce::KeyPress withCommand { K::rightKey, juce::ModifierKeys::commandModifier, 0 };
    EXPECT_FALSE (surface.keyPressed (withCommand));
}

// A key press is a gesture of its own, as a drag is: the host records it
// whole in its touch and latch modes, and a key that moves nothing tells the
// host nothing.
TEST_F (SurfaceTest, EachKeyIsOneWholeGestureOnTheCoordinateItMoves)
{
    using Kind = cmachine::testing::HostCallRecorder::Kind;
    // y starts at its upper limit, so the up key has nowhere to go. The recorder is made only
    // afterwards, which keeps this setup out of its calls.
    setPosition (CSurfaceSlider::mainBall, 0.5f, 1.0f, 0.5f);
    cmachine::testing::HostCallRecorder recorder (plugin);

    surface.keyPressed (keyOf (juce::KeyPress::rightKey));
    // The step from 0.5 to 0.51 has to reach the host as one begin, one value and one end, with
    // nothing on y.
    EXPECT_EQ (callsOf (recorder), (std::vector<std::pair<Kind, int>> { { Kind::gestureBegin, P::x }, { Kind::value, P::x }, { Kind::gestureEnd, P::x } }));
    EXPECT_FALSE (isUserGestureOpen (P::x));

    surface.keyPressed (keyOf (juce::KeyPress::upKey));
    EXPECT_TRUE (recorder.take().empty()) << "y is at its edge already";

    // Held by the mouse, the ball keeps the drag's gesture; the keys wait.
    releaseInitialGrab();
    // The right key left x at 0.51, which is pixel 22 + 216 * 0.51 = 132.16, and y = 1 is pixel
    // 22, so the press hits the ball.
    mouse.press ({ 132, 22 });
    // Drops what the press itself told the host, so that the next check sees the key alone.
    recorder.take();
    // The key is taken though it has no effect, so it is not passed on while the drag is under
    // way.
    EXPECT_TRUE (surface.keyPressed (keyOf (juce::KeyPress::leftKey)));
    EXPECT_TRUE (recorder.take().empty());
    EXPECT_TRUE (isUserGestureOpen (P::x));
    mouse.release();
}

TEST_F (SurfaceTest, TabMovesBetweenTheBallsOnlyWhileThePairIsShown)
{
    const auto tab = keyOf (juce::KeyPress::tabKey);
    EXPECT_FALSE (surface.keyPressed (tab)) << "alone, Tab moves the focus on";

    surface.setPairShown (true);
    setPosition (CSurfaceSlider::partnerBall, 0.8f, 0.8f, 0.5f);

    // Tab switches the surface's active ball and the plugin's active position together, without
    // moving either ball.
    EXPECT_TRUE (surface.keyPressed (tab));
    EXPECT_EQ (surface.getActiveBall(), CSurfaceSlider::partnerBall);
    EXPECT_EQ (plugin.getActivePosition(), CPlugin::partnerPosition) << "the sliders follow, as after a press";

    // The key now acts on the partner, 0.8 - 0.01 = 0.79, and the main ball stays in the middle.
    surface.keyPressed (keyOf (juce::KeyPress::leftKey));
    expectPosition (position (CSurfaceSlider::partnerBall), 0.79f, 0.8f);
    expectPosition (position (CSurfaceSlider::mainBall), 0.5f, 0.5f);

    // With two balls, going backwards leads to the same one as going forwards, here back to the
    // main ball.
    EXPECT_TRUE (surface.keyPressed (keyOf (juce::KeyPress::tabKey, true))) << "Shift-Tab as well";
    EXPECT_EQ (surface.getActiveBall(), CSurfaceSlider::mainBall);
    EXPECT_EQ (plugin.getActivePosition(), CPlugin::mainPosition);
}
