#pragma once

#include "link/AdmConsole.h"
#include "link/RendererConsole.h"
#include "link/SessionView.h"

namespace cmachine
{

/** What an editor sees and sets of the process beyond its processor: one
    console for each link, and the session of every instance. The plug-in's
    entry unit hands them to each editor it makes; they outlive the editor. */
struct EditorLinks
{
    RendererConsole& renderer;
    AdmConsole& adm;
    SessionView& session;
};

} // namespace cmachine
