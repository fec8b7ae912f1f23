#pragma once

#include "core/ChangeCodeSet.h"
#include "core/RestoredState.h"
#include "link/LinkRouter.h"

#include <juce_core/juce_core.h>

namespace cmachine
{

/** One protocol that carries the instances' objects to a peer and back: the
    renderer's own (RendererLink) or ADM-OSC (AdmLink).

    The controller (CController) keeps the instances and routes between them
    and its links: each tick it takes every instance's pending change codes
    once and hands them to each link in turn, and what a link hears it writes
    into the instances through the controller (LinkRouter), under the
    controller's echo rules. A link keeps whatever it needs per instance
    itself, keyed by the instance, from addInstance to forgetInstance.

    The controller calls all of these with its link lock held; a link's own
    setters take the same lock. */
class ObjectLink
{
public:
    virtual ~ObjectLink() = default;

    /** An instance joined the process. */
    virtual void addInstance (const CPlugin& instance) = 0;

    /** The instance leaves: nothing of it may stay behind. */
    virtual void forgetInstance (const CPlugin& instance) = 0;

    /** Whether some instance's turn in this tick has work for the link
        although nothing reached any instance's board since the last walk over
        the instances (a request still to repeat, a target that must hear of
        every object): then the tick walks. Asked before beginTick(). */
    virtual bool wantsTurns() const = 0;

    /** A tick starts; the list is not empty. */
    virtual void beginTick (const InstanceList& instances) = 0;

    /** One instance's turn in the tick, with the value codes taken from its
        board for this tick, while its link switch ("osc on") is on. Returns
        the codes whose reports the instance takes as echoes of this turn. */
    virtual ChangeCodeSet sendChangesOf (CPlugin& instance, ChangeCodeSet pending) = 0;

    /** The tick passes over the instances' turns, as no instance has
        anything to do; at the last walk, at least one instance's link switch
        was on, so the turns would have run. */
    virtual void passTurns() = 0;

    /** Every instance has had its turn, or the turns were passed over. */
    virtual void endTick (const InstanceList& instances) = 0;

    /** Whether the link's target runs on this computer, whose addresses then
        decide whom the link hears. */
    virtual bool followsOwnAddresses() const = 0;

    /** This computer's addresses, read again. */
    virtual void updateOwnAddresses (const juce::Array<juce::IPAddress>& ownAddresses) = 0;

    /** Appends the link's extension of a saved state (one tag); a link that
        remembers nothing appends nothing. */
    virtual void appendSettings (juce::MemoryBlock&) const {}

    /** An instance was restored from a saved state; its parameters already
        hold what the record says. */
    virtual void restore (const CPlugin& instance, const RestoredState& saved) = 0;

    /** Sends and hears nothing more. */
    virtual void close() = 0;
};

} // namespace cmachine
