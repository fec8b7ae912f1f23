#pragma once

#include "core/RestoredState.h"

#include <juce_core/juce_core.h>

namespace cmachine
{

class CPlugin;

/** What a processor asks of the process it runs in: the registry that
    numbers the process's instances and carries their objects to the peers
    (the links' controller). The processor knows it only by this interface;
    the plug-in's entry unit supplies it (PluginWiring). */
class InstanceRegistry
{
public:
    virtual ~InstanceRegistry() = default;

    /** Registers a new instance and numbers it one above the highest object
        number in use. */
    virtual void addInstance (CPlugin& instance) = 0;

    /** Unregisters an instance; the last one to leave deletes the registry. */
    virtual void removeInstance (CPlugin* instance) = 0;

    /** The address of the renderer that the process's link talks to, which
        a saved state's record holds. */
    virtual juce::String getRendererAddress() const = 0;

    /** Appends every link's extension of a saved state after the record. */
    virtual void appendLinkSettings (juce::MemoryBlock& destination) const = 0;

    /** Hands a restored instance's saved state to every link. */
    virtual void restoreLinks (const CPlugin& instance, const RestoredState& saved) = 0;
};

} // namespace cmachine
