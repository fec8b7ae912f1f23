#pragma once

#include "link/AdmDatagramReader.h"
#include "link/AdmReportTable.h"
#include "link/LatestValueInbox.h"

#include <functional>

namespace cmachine
{

using AdmReportConsumer = std::function<void (int objectNumber, const AdmReportTable::Entry&)>;

/** Receives ADM-OSC messages and queries on the listen port and hands them,
    merged per object, to the message thread.

    Works as the renderer's inbox does: the session's thread, in whichever
    host process of the computer holds the listen port, hands it each
    datagram that arrives there, and it reads those from the ADM target's
    host (or, when the target is this computer, from this computer) as
    AdmDatagramReader says, which counts what it dropped,
    clamped or does not use, and merges what it takes into an AdmReportTable;
    the message thread takes the whole table in one go. A flood therefore
    grows nothing, and what waits is the latest value of each kind for each
    object. The consumer is called on the message thread, once for each
    object that something waits for. */
using AdmInbox = LatestValueInbox<AdmDatagramReader, AdmReportTable, AdmReportConsumer>;

} // namespace cmachine
