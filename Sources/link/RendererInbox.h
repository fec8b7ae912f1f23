#pragma once

#include "link/IncomingReport.h"
#include "link/LatestReportTable.h"
#include "link/LatestValueInbox.h"
#include "link/RendererDatagramReader.h"

#include <functional>

namespace cmachine
{

using RendererReportConsumer = std::function<void (const IncomingReport&)>;

/** Receives the renderer's messages on the plug-in's port and hands the
    latest of each kind to the message thread.

    It reads each datagram from the renderer's sources that the session's
    thread hands it (whichever host process of the computer holds the port)
    as a report (OscDatagramReader, which drops what is not a valid
    message, and bundles), and keeps it in a LatestReportTable in place of the
    waiting report of its object, kind and layer; the message thread takes the
    whole table in one go. JUCE's receiver decoded each datagram into allocated
    strings and posted one message per datagram to the message thread, whose
    queue slows down as it grows: together that lost reports at a fraction of
    the rate a renderer with many objects can send.

    While the message thread is held up (a modal dialog, a host busy loading)
    a flood therefore grows nothing, the latest values are the ones that wait,
    and the catch-up afterwards applies at most one report per place. The
    consumer is called on the message thread, once for each report handed
    over. */
using RendererInbox = LatestValueInbox<RendererDatagramReader, LatestReportTable, RendererReportConsumer>;

} // namespace cmachine
