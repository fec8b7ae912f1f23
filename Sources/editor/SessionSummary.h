#pragma once

#include "editor/CSurfaceSlider.h"
#include "link/SessionView.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace cmachine
{

class CPlugin;

/** What an editor makes of a snapshot of the session (SessionView) for its
    own instance: the others' objects on the surface, the other tracks and
    the other computers that drive the same object number, and the rows of
    the list of every instance. */
class SessionSummary
{
public:
    /** The objects of every instance but the given one, with the partners of
        those whose pair is on, in the order of the session. */
    static std::vector<CSurfaceSlider::OtherObject> othersOf (const SessionSnapshot& session, const CPlugin& self);

    /** The names of the other instances that have the given instance's object
        number; empty when it is the only one. */
    static juce::StringArray sharersOf (const SessionSnapshot& session, const CPlugin& self);

    /** The names of the other computers that drive the given instance's object
        number with "osc on", while the instance drives it too; empty when
        none does, or the instance's "osc on" is off. */
    static juce::StringArray computersSharing (const SessionSnapshot& session, const CPlugin& self);

    /** The object number field's tooltip for the number, its sharers on this
        computer and the other computers that drive it. */
    static juce::String describeSharers (int objectNumber, const juce::StringArray& sharers, const juce::StringArray& computers = {});

    /** The host's name for the instance's track, or what stands for it. */
    static juce::String nameOf (const SessionEntry& entry, const CPlugin& self);

    /** One instance in the list of the session, or one object that another
        computer drives. */
    struct Row
    {
        int objectNumber = 0;
        juce::String trackName;
        int layerNumber = 0;
        bool oscOn = false;
        bool reported = false;  ///< the renderer reported the object within the last 5 s
        bool duplicate = false; ///< another instance, or an instance and another computer, drive the same object number
        bool own = false;       ///< the editor's own instance
        juce::String computer;  ///< the other computer that drives it; empty for this computer's instances

        bool operator== (const Row& other) const noexcept;
        bool operator!= (const Row& other) const noexcept { return ! (*this == other); }
    };

    /** Every instance, ordered by object number and, with one number, in the
        order of the session; then, apart, every object that another computer
        drives, ordered alike. An object that this computer and another drive
        with "osc on", or two other computers, is a duplicate. */
    static std::vector<Row> rowsOf (const SessionSnapshot& session, const CPlugin& self);

    static constexpr const char* unnamedTrack = "another instance";
    static constexpr const char* ownUnnamedTrack = "this instance";
    static constexpr int reportedWithinMs = 5000;
};

} // namespace cmachine
