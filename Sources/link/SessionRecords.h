#pragma once

#include "link/SessionView.h"
#include "session/InstanceRecord.h"

namespace cmachine
{

/** An instance as an editor sees it (SessionEntry) and as the computer's
    host processes tell each other of it (InstanceRecord). */
class SessionRecords
{
public:
    static InstanceRecord recordOf (const SessionEntry& entry);

    /** An instance of another process: it is none of this process's. */
    static SessionEntry entryOf (const InstanceRecord& record);
};

} // namespace cmachine
