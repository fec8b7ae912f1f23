#pragma once

#include "editor/ParameterBinding.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <utility>
#include <vector>

namespace cmachine
{

class CPlugin;

/** The square pad on which the sound object is shown and dragged in the
    horizontal plane.

    The object is a yellow ball at its x and y, growing with z and labelled
    with the object number. While the pair is shown, its partner (the second
    position triple) is a second ball, labelled with the next number and joined
    to the first by a line, and the ball pressed last wears a highlight ring.
    Pressing a ball makes its triple the processor's active one, so that the
    editor's x, y and z sliders edit it. Dragging writes x and y straight into
    the processor; z is only shown.

    Beneath them, the surface shows the objects of the other instances of the
    session (and their partners while their pair is on) as small dimmed balls
    with their numbers, hollow while their "osc on" is off; they are never
    grabbed. The pad and these balls change far less often than the
    instance's own balls move, so they are drawn once into an image that
    every paint copies, and again only when they change.

    Positions map onto the pad with a 22 pixel inset on every side, and y grows
    upwards. Until the first release the surface acts as if the main ball were
    grabbed, so the first press moves the main ball wherever it lands.

    With the keyboard focus, the arrow keys move the active ball by a
    hundredth (a tenth with Shift), held at the pad's edges, each press one
    gesture that the host hears whole; Tab makes the other ball active while
    the pair is shown, as pressing it would.
*/
class CSurfaceSlider : public juce::Component
{
public:
    explicit CSurfaceSlider (CPlugin& processorToControl);
    ~CSurfaceSlider() override;

    enum Ball : int
    {
        // clang-format off
        noBall      = 0,
        mainBall    = 1,   ///< "x", "y", "z"
        partnerBall = 2    ///< "x2", "y2", "z2"
        // clang-format on
    };

    /** Shows or hides the pair partner. Hiding it makes the main ball active again. */
    void setPairShown (bool shouldShowPair);
    bool isPairShown() const noexcept { return pairShown; }

    /** The number written on the main ball; the partner shows the next one. */
    void setObjectNumber (int number);
    int getObjectNumber() const noexcept { return objectNumber; }

    /** An object of another instance, as the surface shows it. */
    struct OtherObject
    {
        float x = 0.5f, y = 0.5f; ///< 0..1, as the parameters hold them
        int number = 0;
        bool hollow = false; ///< its "osc on" is off

        bool operator== (const OtherObject& other) const noexcept
        {
            return x == other.x && y == other.y && number == other.number && hollow == other.hollow;
        }
    };

    /** The other instances' objects; the surface is drawn again only when they changed. */
    void setOthers (std::vector<OtherObject> others);
    const std::vector<OtherObject>& getOthers() const noexcept { return otherObjects; }

    /** The user's switch that shows or hides the others. */
    void setOthersShown (bool shouldShowOthers);
    bool areOthersShown() const noexcept { return othersShown; }

    /** Where another object is drawn: its centre, kept inside the inset. */
    juce::Point<float> getOtherCentre (const OtherObject& other) const;

    int getGrabbedBall() const noexcept { return grabbedBall; }
    int getActiveBall() const noexcept { return activeBall; }

    /** Where a ball is drawn: its centre (kept inside the inset) and radius. */
    struct BallShape
    {
        juce::Point<float> centre;
        float radius;
    };

    BallShape getBallShape (Ball ball) const;

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int inset = 22;
    static constexpr float otherRadius = 9.0f;
    static constexpr float otherLabelHeight = 10.0f;
    static constexpr int hitBoxSize = 50;
    static constexpr float smallestRadius = 11.0f;
    static constexpr float radiusPerZ = 9.0f;
    static constexpr float ringWidth = 5.0f;
    static constexpr float keyStep = 0.01f;
    static constexpr float largeKeyStep = 0.1f;

private:
    /** A ball's three coordinates, as its drags write them. */
    struct Triple
    {
        ParameterBinding x, y, z;
    };

    Triple& parametersOf (Ball ball);
    const Triple& parametersOf (Ball ball) const;
    juce::Point<float> getUnlimitedCentre (Ball ball) const;
    juce::Rectangle<int> getHitBox (Ball ball) const;
    Ball findBallAt (juce::Point<int> point) const;
    juce::Point<float> positionAt (juce::Point<int> point) const;
    void writePosition (Ball ball, juce::Point<float> position);
    void setUserGestures (Ball ball, bool open);
    void endUserGestures();
    void makeActive (Ball ball);
    void stepActiveBall (ParameterBinding& coordinate, float step);

    juce::Point<float> limitToInset (juce::Point<float> centre) const;
    void paintBackground (juce::Graphics&);
    juce::Image drawBackground (float scale);
    void paintPad (juce::Graphics&) const;
    void paintOther (juce::Graphics&, const OtherObject&, float scale);
    const juce::Image& getSprite (const OtherObject&, float scale);
    static juce::Image drawSprite (const OtherObject&, float scale);
    void paintBall (juce::Graphics&, const BallShape&, int number, bool withRing) const;

    CPlugin& processor;
    Triple mainTriple, partnerTriple;
    bool pairShown = false;
    int objectNumber = 256;
    Ball grabbedBall = mainBall;
    Ball activeBall = mainBall;
    // The ball whose coordinates hold user gestures open, from a press to its
    // release; a surface that goes away mid-drag ends them itself.
    Ball gestureBall = noBall;
    std::vector<OtherObject> otherObjects;
    bool othersShown = true;
    // The pad with the others on it, at the scale it was drawn for; invalid
    // when it must be drawn again.
    juce::Image background;
    float backgroundScale = 0.0f;
    // Another object's ball with its label, by number and hollowness, drawn
    // once at the background's scale: most of a ball's cost is its label.
    std::map<std::pair<int, bool>, juce::Image> sprites;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CSurfaceSlider)
};

} // namespace cmachine
