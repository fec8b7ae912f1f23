#pragma once

#include "core/CPlugin.h"
#include "editor/CPluginEditor.h"
#include "link/CController.h"

#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace cmachine::testing
{

/** Presses, drags and releases on a component by calling its mouse handlers
    with synthesized events, as JUCE would for a real pointer. */
class SyntheticMouse
{
public:
    explicit SyntheticMouse (juce::Component& targetComponent) : target (targetComponent) {}

    void press (juce::Point<float> position)
    {
        downPosition = position;
        target.mouseDown (eventAt (position));
    }

    void dragTo (juce::Point<float> position) { target.mouseDrag (eventAt (position)); }
    void release() { target.mouseUp (eventAt (downPosition)); }

    /** A release on the target as a listener of its mouse hears it. */
    void releaseTo (juce::MouseListener& listener, juce::Point<float> position) { listener.mouseUp (eventAt (position)); }

    void doubleClick (juce::Point<float> position)
    {
        downPosition = position;
        target.mouseDoubleClick (eventAt (position, 2));
    }

private:
    juce::MouseEvent eventAt (juce::Point<float> position, int clicks = 1) const
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position,
                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &target, &target, now, downPosition, now, clicks, false };
    }

    juce::Component& target;
    juce::Point<float> downPosition;
};

/** Paints a component, with its children, into an image of its size. */
inline juce::Image render (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** True when the pixel is the colour, give or take the rounding of blending. */
inline bool hasColour (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 3)
{
    const auto actual = image.getPixelAt (x, y);
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance
        && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
        && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
}

/** Waits until every code posted to the processor so far has reached its
    consumer slots, which takes 1 to 20 ms, more on a busy machine. The board
    delivers in posting order, so a marker posted now arrives last; no editor
    step reads the grabbed-ball code, so it can be the marker. The wait does
    not run the message loop, so no timer takes codes meanwhile. */
inline void waitForDelivery (CPlugin& plugin)
{
    plugin.postChange (ChangeSource::link, ChangeCode::grabbedBall);
    const auto deadline = juce::Time::getMillisecondCounter() + 3000;

    while (! plugin.takeChange (ConsumerSlot::editor, ChangeCode::grabbedBall)
           && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);

    plugin.takeChange (ConsumerSlot::editorSecondary, ChangeCode::grabbedBall);
}

inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Takes the focus away from a field, and returns once the field has told its
    listeners, which it does through the message loop. */
inline void leave (juce::TextEditor& field)
{
    field.focusLost (juce::Component::focusChangedDirectly);

    // Messages are handled in the order of their posting.
    auto handled = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([handled] { *handled = true; });
    waitUntil ([handled] { return *handled; });
}

/** Types into a field, replacing what it held, and takes the focus away from it. */
inline void typeAndLeave (juce::TextEditor& field, const juce::String& text)
{
    // A field delivers the texts set by the program through the message loop;
    // a user's keystrokes always come after them.
    pumpMessages (20);
    field.setText ({}, false);
    field.insertTextAtCaret (text);
    leave (field);
}

/** The editor's children, in the order in which it adds them. */
enum EditorChild
{
    // clang-format off
    surfaceChild, xSliderChild, ySliderChild, zSliderChild, azimuthChild, elevationChild, distanceChild,
    objectNumberChild, objectLabelChild, layerFaderChild, layerTextChild, layerNumberChild,
    widthKnobChild, widthLabelChild, reverbKnobChild, reverbLabelChild, curveKnobChild, curveLabelChild,
    spaceBoxChild, spreadKnobChild, spreadLabelChild, coordinateBoxChild, renderBoxChild,
    addressFieldChild, addressLabelChild, outPortLabelChild, inPortLabelChild,
    pairButtonChild, oscButtonChild, layerOnButtonChild, reverbOnButtonChild,
    linkLampChild, rendererButtonChild, admButtonChild, recordingNoteChild, admPanelChild, othersButtonChild, sessionListChild,
    tooltipChild, resizerChild,
    editorChildCount
    // clang-format on
};

template <typename Type>
Type& childOf (juce::Component& parent, int index)
{
    if (auto* typed = dynamic_cast<Type*> (parent.getChildComponent (index)))
        return *typed;

    throw std::logic_error ("child " + std::to_string (index) + " is missing or of another class");
}

/** A processor with its editor, opened the way a host opens it. */
class EditorFixture : public ::testing::Test
{
protected:
    void TearDown() override
    {
        editor.reset();
        plugin.reset();
    }

    CPluginEditor& openEditor()
    {
        editor.reset (dynamic_cast<CPluginEditor*> (plugin->createEditorIfNeeded()));

        if (editor == nullptr)
            throw std::logic_error ("createEditor made no CPluginEditor");

        return *editor;
    }

    /** One refresh after the codes posted so far have reached the board's slots. */
    void tick()
    {
        waitForDelivery (*plugin);
        editor->timerCallback();
    }

    void setParameter (int index, float value, int source = ChangeSource::host)
    {
        plugin->setParameterValue (source, index, value);
    }

    float parameter (int index) const { return plugin->getParameterValue (index); }

    template <typename Type>
    Type& child (int index)
    {
        return childOf<Type> (*editor, index);
    }

    std::unique_ptr<CPlugin> plugin = std::make_unique<CPlugin>();
    std::unique_ptr<CPluginEditor> editor;
};

} // namespace cmachine::testing
