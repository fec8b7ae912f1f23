/*
 * Shows one or two balls on a pad and lets the mouse and the keys move them. Positions are not
 * kept here: the parameter triples read them from the processor for drawing and hit tests, and
 * edits go back the same way. A press opens host gestures, drags write inside them, and the
 * release or the destructor closes them. The pad and the other objects are drawn into a cached
 * background image, which must be dropped whenever they change; the surface's own balls are
 * painted over it each time.
 */
#include "editor/CSurfaceSlider.h"

#include "core/CPlugin.h"
#include "editor/Palette.h"

namespace cmachine
{

namespace
{
constexpr float borderThickness = 2.0f;
constexpr float crossThickness = 2.0f;
constexpr float centreDotSize = 6.0f;
constexpr float pairLineThickness = 1.0f;
constexpr float otherRingWidth = 2.0f;

// The ring and the balls take their colours from the numbered palette.
constexpr int ringColourEntry = 5;
constexpr int ballColourEntry = 11;

/** The span in pixels over which 0..1 maps; a surface too small for its inset
    still gets a span of one pixel, so that no division by zero happens. */
float spanOf (int size)
{
    return static_cast<float> (std::max (1, size - 2 * CSurfaceSlider::inset));
}
} // namespace

CSurfaceSlider::CSurfaceSlider (CPlugin& processorToControl)
    : processor (processorToControl),
      mainTriple { { processor, ParameterIndex::x }, { processor, ParameterIndex::y }, { processor, ParameterIndex::z } },
      partnerTriple { { processor, ParameterIndex::x2 }, { processor, ParameterIndex::y2 }, { processor, ParameterIndex::z2 } }
{
}

CSurfaceSlider::~CSurfaceSlider()
{
    // Closed mid-drag, the surface gets no release: without this the host
    // would see a touch that never ends, and record the renderer's moves as
    // the user's in its touch and latch modes.
    endUserGestures();
}

void CSurfaceSlider::setPairShown (bool shouldShowPair)
{
    if (pairShown == shouldShowPair)
        return;

    pairShown = shouldShowPair;

    // A hidden partner can be neither hit nor reached with Tab, so the arrow keys must go back to
    // the main ball.
    if (! pairShown)
        activeBall = mainBall;

    repaint();
}

void CSurfaceSlider::setObjectNumber (int number)
{
    if (objectNumber == number)
        return;

    objectNumber = number;
    repaint();
}

//==============================================================================
CSurfaceSlider::Triple& CSurfaceSlider::parametersOf (Ball ball)
{
    // Whatever is not the partner gets the main triple, noBall included, so callers rule out
    // noBall before they write or open gestures.
    return ball == partnerBall ? partnerTriple : mainTriple;
}

const CSurfaceSlider::Triple& CSurfaceSlider::parametersOf (Ball ball) const
{
    return ball == partnerBall ? partnerTriple : mainTriple;
}

juce::Point<float> CSurfaceSlider::getUnlimitedCentre (Ball ball) const
{
    const auto& triple = parametersOf (ball);
    const auto x = triple.x.getValue();
    const auto y = triple.y.getValue();
    constexpr auto offset = static_cast<float> (inset);

    // y grows upwards but pixels grow downwards, hence 1 - y. If the width were 220 and the inset
    // 10, the span would be 200 and x = 0.25 would land on pixel 60.
    return { spanOf (getWidth()) * x + offset, (1.0f - y) * spanOf (getHeight()) + offset };
}

juce::Point<float> CSurfaceSlider::limitToInset (juce::Point<float> centre) const
{
    const auto limit = [] (float value, int size) {
        // jlimit needs its limits in order. On a surface smaller than two insets, size - inset
        // falls below inset, so the upper limit is raised to meet the lower one.
        return juce::jlimit (static_cast<float> (inset), std::max (static_cast<float> (inset), static_cast<float> (size - inset)), value);
    };

    return { limit (centre.x, getWidth()), limit (centre.y, getHeight()) };
}

CSurfaceSlider::BallShape CSurfaceSlider::getBallShape (Ball ball) const
{
    // The radius shows the height: it grows linearly with z, from smallestRadius at z = 0.
    return { limitToInset (getUnlimitedCentre (ball)),
             parametersOf (ball).z.getValue() * radiusPerZ + smallestRadius };
}

juce::Point<float> CSurfaceSlider::getOtherCentre (const OtherObject& other) const
{
    constexpr auto offset = static_cast<float> (inset);
    return limitToInset ({ spanOf (getWidth()) * other.x + offset, (1.0f - other.y) * spanOf (getHeight()) + offset });
}

void CSurfaceSlider::setOthers (std::vector<OtherObject> others)
{
    // An unchanged list keeps the cached background, which would otherwise be drawn again in full.
    if (others == otherObjects)
        return;

    otherObjects = std::move (others);

    // While the others are hidden the new list is only stored; setOthersShown drops the background
    // when they come back.
    if (othersShown)
    {
        background = {};
        repaint();
    }
}

void CSurfaceSlider::setOthersShown (bool shouldShowOthers)
{
    if (othersShown == shouldShowOthers)
        return;

    othersShown = shouldShowOthers;
    background = {};
    repaint();
}

juce::Rectangle<int> CSurfaceSlider::getHitBox (Ball ball) const
{
    // The hit box follows the stored position even where the drawn ball is held
    // back at the inset.
    constexpr auto half = static_cast<float> (hitBoxSize / 2);
    const auto centre = getUnlimitedCentre (ball);

    return { static_cast<int> (centre.x - half), static_cast<int> (centre.y - half), hitBoxSize, hitBoxSize };
}

CSurfaceSlider::Ball CSurfaceSlider::findBallAt (juce::Point<int> point) const
{
    // The main ball wins where the hit boxes overlap, in line with paint, which draws it on top.
    if (getHitBox (mainBall).contains (point))
        return mainBall;

    if (pairShown && getHitBox (partnerBall).contains (point))
        return partnerBall;

    return noBall;
}

// The inverse of getUnlimitedCentre, limited to 0..1 so that a drag past the edge stays at the
// edge. With a width of 220 and an inset of 10, pixel 60 gives 50 / 200 = 0.25, and pixel 300
// gives 1.
juce::Point<float> CSurfaceSlider::positionAt (juce::Point<int> point) const
{
    const auto x = static_cast<float> (point.x - inset) / spanOf (getWidth());
    const auto y = static_cast<float> (point.y - inset) / spanOf (getHeight());

    return { juce::jlimit (0.0f, 1.0f, x), 1.0f - juce::jlimit (0.0f, 1.0f, y) };
}

void CSurfaceSlider::writePosition (Ball ball, juce::Point<float> position)
{
    auto& triple = parametersOf (ball);
    triple.x.setValue (position.x);
    triple.y.setValue (position.y);
}

void CSurfaceSlider::setUserGestures (Ball ball, bool open)
{
    auto& triple = parametersOf (ball);

    // Only x and y, the two coordinates that writePosition sets; z is never touched by a drag and
    // so gets no gesture.
    for (auto* coordinate : { &triple.x, &triple.y })
    {
        if (open)
            coordinate->beginGesture();
        else
            coordinate->endGesture();
    }
}

//==============================================================================
void CSurfaceSlider::mouseDown (const juce::MouseEvent& event)
{
    const auto pressed = event.mouseDownPosition.roundToInt();

    // A press beside the balls leaves the active ball as it is and moves nothing.
    if (const auto hit = findBallAt (pressed); hit != noBall)
        grabbedBall = activeBall = hit;

    if (grabbedBall == noBall)
        return;

    processor.setActivePosition (activeBall);
    // The gestures open before the first write, so that the host takes the press as part of the
    // same touch as the drag.
    setUserGestures (grabbedBall, true);
    gestureBall = grabbedBall;
    // The press itself already moves the ball: its centre goes to the pressed point, even when
    // that lies at the rim of the hit box.
    writePosition (grabbedBall, positionAt (pressed));
}

void CSurfaceSlider::mouseDrag (const juce::MouseEvent& event)
{
    // No repaint here: the editor repaints when the position's change code
    // comes back, which also covers changes made elsewhere.
    if (grabbedBall != noBall)
        writePosition (grabbedBall, positionAt (event.getPosition()));
}

void CSurfaceSlider::mouseUp (const juce::MouseEvent&)
{
    endUserGestures();
    grabbedBall = noBall;
}

// Clearing gestureBall makes a second call harmless: when the destructor runs after a normal
// release, the gestures are not ended twice.
void CSurfaceSlider::endUserGestures()
{
    if (gestureBall != noBall)
        setUserGestures (gestureBall, false);

    gestureBall = noBall;
}

//==============================================================================
bool CSurfaceSlider::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();

    // Tab leaves the surface, as it leaves any control, while there is no
    // second ball to go to.
    if (key.isKeyCode (juce::KeyPress::tabKey))
    {
        if (! pairShown)
            return false;

        // With only two balls, Tab and Shift+Tab do the same: each goes to the other ball, and the
        // focus stays on the surface.
        makeActive (activeBall == partnerBall ? mainBall : partnerBall);
        return true;
    }

    // Other modifiers are the host's shortcuts.
    if (! modifiers.withoutFlags (juce::ModifierKeys::shiftModifier).withoutMouseButtons().isAnyModifierKeyDown()
        && (key.isKeyCode (juce::KeyPress::leftKey) || key.isKeyCode (juce::KeyPress::rightKey)
            || key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::downKey)))
    {
        // A ball held by the mouse keeps its gestures open until the release.
        if (gestureBall != noBall)
            return true;

        const auto step = modifiers.isShiftDown() ? largeKeyStep : keyStep;
        auto& triple = parametersOf (activeBall);
        // This is the ball already active here, but the processor may have the other position
        // active; the call brings it into line before the step.
        makeActive (activeBall);

        if (key.isKeyCode (juce::KeyPress::leftKey) || key.isKeyCode (juce::KeyPress::rightKey))
            stepActiveBall (triple.x, key.isKeyCode (juce::KeyPress::leftKey) ? -step : step);
        else
            stepActiveBall (triple.y, key.isKeyCode (juce::KeyPress::downKey) ? -step : step); // y grows upwards

        // The key counts as used even when the ball is at the edge and did not move, so it is not
        // passed on.
        return true;
    }

    return false;
}

void CSurfaceSlider::makeActive (Ball ball)
{
    // The editor's sliders follow the ball that the keys move.
    if (processor.getActivePosition() != ball)
        processor.setActivePosition (ball);

    // Checked apart from the processor's active position, as either of the two can differ alone;
    // only a change here moves the ring and needs a repaint.
    if (activeBall != ball)
    {
        activeBall = ball;
        repaint();
    }
}

void CSurfaceSlider::stepActiveBall (ParameterBinding& coordinate, float step)
{
    // A step of 0.05 from 0.98 would stop at 1; the next one finds next equal to now and sends
    // nothing.
    const auto now = coordinate.getValue();
    const auto next = juce::jlimit (0.0f, 1.0f, now + step);

    // At an edge the key changes nothing, and the host hears nothing.
    if (! juce::approximatelyEqual (next, now))
        coordinate.setValueAsCompleteGesture (next);
}

//==============================================================================
void CSurfaceSlider::resized()
{
    // The cached image has the old size; paintBackground draws a new one when it finds this one
    // invalid.
    background = {};
}

void CSurfaceSlider::paintBackground (juce::Graphics& g)
{
    // Drawn for the display's pixels, so that a scaled display gets no blurred copy.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (! background.isValid() || scale != backgroundScale)
    {
        // backgroundScale must be updated after this call: drawBackground compares the new scale
        // with the old one to tell whether the sprites are outdated.
        background = drawBackground (scale);
        backgroundScale = scale;
    }

    // The image is scale times larger than the surface. At a scale of 2, a surface 300 wide has an
    // image of 600 pixels, drawn at half size to fill the same area.
    if (juce::approximatelyEqual (scale, 1.0f))
        g.drawImageAt (background, 0, 0);
    else
        g.drawImageTransformed (background, juce::AffineTransform::scale (1.0f / scale));
}

juce::Image CSurfaceSlider::drawBackground (float scale)
{
    const auto width = std::max (1, juce::roundToInt (static_cast<float> (getWidth()) * scale));
    const auto height = std::max (1, juce::roundToInt (static_cast<float> (getHeight()) * scale));
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));

    paintPad (g);

    // The sprites' key holds no scale, so sprites made for another one would be found and reused.
    // When only the others moved, they stay and are just placed anew.
    if (scale != backgroundScale)
        sprites.clear();

    if (othersShown)
        for (const auto& other : otherObjects)
            paintOther (g, other, scale);

    return image;
}

void CSurfaceSlider::paintOther (juce::Graphics& g, const OtherObject& other, float scale)
{
    // The sprite lands on whole pixels of the display, where it is copied
    // rather than resampled.
    constexpr auto half = otherRadius + 1.0f;
    // For example, a corner at 10.3 with a scale of 1.5 gives 15.45, rounded to pixel 15; dividing
    // by the scale gives 10, which the context's own scale turns back into 15.
    const auto topLeft = (getOtherCentre (other) - juce::Point<float> (half, half)) * scale;
    const auto placed = juce::AffineTransform::translation (std::round (topLeft.x), std::round (topLeft.y)).scaled (1.0f / scale);
    g.drawImageTransformed (getSprite (other, scale), placed);
}

const juce::Image& CSurfaceSlider::getSprite (const OtherObject& other, float scale)
{
    // The position is not part of the key, so an object that moves keeps its sprite, and objects
    // of the same number and kind share one.
    const auto key = std::make_pair (other.number, other.hollow);
    auto found = sprites.find (key);

    if (found == sprites.end())
        found = sprites.emplace (key, drawSprite (other, scale)).first;

    // The reference points into the cache and must not be kept beyond the next clear in
    // drawBackground.
    return found->second;
}

juce::Image CSurfaceSlider::drawSprite (const OtherObject& other, float scale)
{
    // One unit of margin on each side leaves room for the circle's smoothed edge; reduced (1.0f)
    // below takes it off again.
    constexpr auto size = 2.0f * (otherRadius + 1.0f);
    const auto pixels = std::max (1, juce::roundToInt (size * scale));
    juce::Image sprite (juce::Image::ARGB, pixels, pixels, true);
    juce::Graphics g (sprite);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setFont (juce::Font (otherLabelHeight));
    g.setColour (Palette::dimmedAccent);

    const auto circle = juce::Rectangle<float> (size, size).reduced (1.0f);
    const auto label = juce::String (other.number);

    if (other.hollow)
    {
        // A stroke lies half on each side of its path. Moving the path inwards by half the ring's
        // width gives the ring the same outer edge as a filled disc.
        g.drawEllipse (circle.reduced (otherRingWidth / 2.0f), otherRingWidth);
        g.drawText (label, circle, juce::Justification::centred, false);
        return sprite;
    }

    g.fillEllipse (circle);
    g.setColour (Palette::text);
    g.drawText (label, circle, juce::Justification::centred, false);
    return sprite;
}

void CSurfaceSlider::paintPad (juce::Graphics& g) const
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    juce::Path border;
    border.addRectangle (0.0f, 0.0f, w, h);
    g.setColour (Palette::background);
    g.fillPath (border);
    g.setColour (Palette::field);
    // The path runs along the very edge, so half of the stroke falls outside the image and 1 of
    // its 2 units shows.
    g.strokePath (border, juce::PathStrokeType (borderThickness));

    // The insets are equal on both sides, so the cross marks exactly x = 0.5 and y = 0.5.
    g.drawLine (0.0f, h / 2.0f, w, h / 2.0f, crossThickness);
    g.drawLine (w / 2.0f, 0.0f, w / 2.0f, h, crossThickness);
    g.fillEllipse (w / 2.0f - centreDotSize / 2.0f, h / 2.0f - centreDotSize / 2.0f, centreDotSize, centreDotSize);
}

void CSurfaceSlider::paintBall (juce::Graphics& g, const BallShape& ball, int number, bool withRing) const
{
    const auto circle = [&ball] (float radius) { return juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (ball.centre); };

    if (withRing)
    {
        // The ring is a larger disc beneath the ball, so it has to be drawn first; only its outer
        // ringWidth stays visible.
        g.setColour (paletteColour (ringColourEntry));
        g.fillEllipse (circle (ball.radius + ringWidth));
    }

    g.setColour (paletteColour (ballColourEntry));
    g.fillEllipse (circle (ball.radius));

    const auto label = juce::Rectangle<int> (static_cast<int> (ball.centre.x - ball.radius), static_cast<int> (ball.centre.y - ball.radius),
                                             static_cast<int> (2.0f * ball.radius), static_cast<int> (2.0f * ball.radius));
    g.setColour (Palette::background);
    g.drawFittedText (juce::String (number), label, juce::Justification::centred, 1);
}

void CSurfaceSlider::paint (juce::Graphics& g)
{
    paintBackground (g);

    const auto main = getBallShape (mainBall);

    if (pairShown)
    {
        const auto partner = getBallShape (partnerBall);
        g.setColour (Palette::accent);
        // Drawn before both balls, which then cover the ends of the line.
        g.drawLine ({ main.centre, partner.centre }, pairLineThickness);
        // The partner shows the number after the object's own: 8 beside 7. A ring appears only
        // while the pair is shown, since a single ball leaves nothing to tell apart.
        paintBall (g, partner, objectNumber + 1, activeBall == partnerBall);
    }

    // The main ball comes last, so it covers the partner where they overlap.
    paintBall (g, main, objectNumber, pairShown && activeBall == mainBall);
}

} // namespace cmachine
