#pragma once

#include "core/ChangeCodeSet.h"
#include "link/ObjectReport.h"
#include "link/ReportFreshness.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <vector>

namespace cmachine
{

class CPlugin;

/** One value that a report writes into an instance's parameter: the writes
    of a report are chosen under the link lock and made after it. */
struct ParameterWrite
{
    CPlugin* instance;
    int index;
    float value;
};

using ParameterWrites = std::vector<ParameterWrite>;

/** The registered instances, in the order they came. */
using InstanceList = juce::Array<CPlugin*>;

/** What a link asks of the controller that routes between it and the
    instances: the lock that guards every link's state, the reports it heard,
    and the broadcast of changes of the link itself.

    The lock is one for every link, so that a link needs no lock order of its
    own: the controller's lock order holds for all of them. */
class LinkRouter
{
public:
    virtual ~LinkRouter() = default;

    /** Guards the state of every link and the list of instances. */
    virtual juce::CriticalSection& getLinkLock() noexcept = 0;

    /** How often the tick runs, which the links count their time in. */
    virtual int getTickPeriodMs() const noexcept = 0;

    /** Writes what the reports say into the instances they reach, under the
        controller's rules, on behalf of the source; nothing while they are
        not fresh. Call without the link lock held: the host is told of the
        writes with that lock free, so that a host that calls back into the
        plug-in from its notification finds it free. Message thread. */
    virtual void applyReports (const ObjectReport* reports, std::size_t count, int source, const ReportFreshness& freshness) = 0;

    /** Posts the code to every instance on behalf of the link. */
    virtual void broadcastChange (int code) = 0;

    /** Posts the codes to every instance on behalf of the given source. */
    virtual void broadcastChanges (int source, ChangeCodeSet codes) = 0;
};

} // namespace cmachine
