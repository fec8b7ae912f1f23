#pragma once

#include "discovery/OtherComputers.h"
#include "link/SessionView.h"
#include "session/ComputerRecord.h"
#include "session/InstanceRecord.h"

#include <vector>

namespace cmachine
{

/** An instance as an editor sees it (SessionEntry) and as the computer's
    host processes tell each other of it (InstanceRecord); another computer
    as discovery heard it (OtherComputers), as the host processes tell each
    other of it (ComputerRecord) and as an editor shows it (ComputerEntry). */
class SessionRecords
{
public:
    static InstanceRecord recordOf (const SessionEntry& entry);

    /** An instance of another process: it is none of this process's. */
    static SessionEntry entryOf (const InstanceRecord& record);

    /** The other computers that discovery heard, their names made printable. */
    static std::vector<ComputerRecord> recordsOf (const std::vector<OtherComputers::Computer>& computers);

    static ComputerEntry entryOf (const ComputerRecord& record);
};

} // namespace cmachine
