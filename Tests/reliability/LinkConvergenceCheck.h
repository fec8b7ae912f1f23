#pragma once

#include "InProcessRenderer.h"

#include "core/CPlugin.h"

#include <random>
#include <string>
#include <vector>

namespace cmachine::testing
{

/** Checks that the link between instances and the renderer converges once a
    load has stopped: every value reaches where it should, none is lost, none
    comes back.

    Values written by the host, by the renderer and by restores race by design
    while the load runs, so the check makes each writer the last one in turn,
    on the message thread, and compares after each step has settled:

    1. the renderer's traffic is drained; the host gives every instance a
       unique object number, a layer, "osc on" and "pair on" off;
    2. the host writes a new value to every other parameter but the first
       position: each instance must hold exactly what was written, and the
       renderer (at the link's current address) must have received each of
       them last at its address, the second position at the pair object;
    3. the host writes a new first position: the same, at the object's address;
    4. the renderer reports new values of every quantity it may report for
       every object: each instance must hold them, and none may be sent back.

    A step has settled when every code posted so far has been delivered, no
    instance has a value code waiting for the controller, and the controller's
    last tick sent nothing. */
class LinkConvergenceCheck
{
public:
    LinkConvergenceCheck (InProcessRenderer& rendererToUse, std::uint32_t seed);

    /** Runs the steps on the message thread; one line per disagreement. */
    std::vector<std::string> run (const std::vector<CPlugin*>& instances, const juce::String& rendererAddress);

private:
    struct Written
    {
        CPlugin* instance;
        int index;
        float value;
    };

    bool drainRendererTraffic (const std::vector<CPlugin*>& instances);
    void giveIdentities (const std::vector<CPlugin*>& instances);
    std::vector<Written> writeHostValues (const std::vector<CPlugin*>& instances, const std::vector<int>& indices);
    std::vector<Written> reportRendererValues (const std::vector<CPlugin*>& instances);
    bool applyMarker (const std::vector<CPlugin*>& instances);

    float newGridValue (const CPlugin& instance, int index);
    float hostWrite (CPlugin& instance, int index, float plainValue);

    void expectValues (const std::vector<Written>& written, const char* step);
    void expectArrivals (const std::vector<CPlugin*>& instances, ChangeCodeSet codes, const char* step);
    void expectNothingSentBackAfter (std::uint64_t sequence);
    void fail (const std::string& line);

    InProcessRenderer& renderer;
    std::mt19937 random;
    juce::String address;
    float markerLevel = -80.0f;
    std::vector<std::string> failures;
};

} // namespace cmachine::testing
