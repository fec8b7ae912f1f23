#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace cmachine
{

/** A small round lamp that shows whether the renderer answers: lit in the
    accent while it reports, a dark grey disc while it is silent, and a
    crossed-out ring while the link is switched off for the object, when
    nothing is sent.

    The owner sets the state and says where the tooltip text comes from; the
    text is asked for each time a tooltip is due, so a time in it is current. */
class CLinkLamp : public juce::Component,
                  public juce::TooltipClient
{
public:
    enum class State
    {
        alive,
        silent,
        off
    };

    explicit CLinkLamp (const juce::String& name);
    ~CLinkLamp() override;

    void setState (State newState);
    State getState() const noexcept { return state; }

    /** The text of the tooltip; none while it is not set. */
    std::function<juce::String()> describe;

    juce::String getTooltip() override;

    /** The tooltip for a state, the renderer's address and the time since its
        last report; a negative time means none since the address was set.
        When the link followed the renderer here by its name from another
        address, a second line says so. An address that is a host name no name
        server knows is said to be so. */
    static juce::String describeLink (State state, const juce::String& address, int millisecondsSinceReport,
                                      const juce::String& followedName = {}, const juce::String& followedFrom = {},
                                      bool addressNotFound = false);

    void paint (juce::Graphics&) override;

private:
    static juce::String describeState (State state, const juce::String& address, int millisecondsSinceReport, bool addressNotFound);

    State state = State::silent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CLinkLamp)
};

} // namespace cmachine
