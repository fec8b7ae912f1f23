#pragma once

namespace cmachine
{

/** The renderer's ports, which the link never changes: the renderer hears
    on out, and reports to the plug-in on in. Whatever else listens in the
    process (ADM-OSC) keeps off both. */
namespace RendererPorts
{
constexpr int out = 5341;
constexpr int in = 5342;
} // namespace RendererPorts

} // namespace cmachine
