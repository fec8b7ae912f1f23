// Feeds arbitrary saved states to the state record reader and to a live
// instance's restore, as a host does when it opens a damaged or foreign
// project. The sanitizers catch any read outside the data; the checks below
// catch a restore that leaves the instance outside its own limits, that
// applies something other than what the record says, or whose saved state
// does not restore to itself.

#include "NetworkIsolation.h"

#include "core/CPlugin.h"
#include "core/ChosenRendererExtension.h"
#include "core/StateRecord.h"
#include "link/CController.h"
#include "link/TargetAddress.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <vector>

using namespace cmachine;

namespace
{
namespace P = ParameterIndex;

void expect (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "state restore: %s\n", what);
        std::abort();
    }
}

/** One instance for the whole run, as a host reuses an instance for every
    restore; the controller, its sockets and discovery live as long as it. */
struct Session
{
    juce::ScopedJuceInitialiser_GUI juce;
    CPlugin plugin;
};

Session* session = nullptr;

/** libFuzzer ends the run with exit(): the instance goes first, as in a host. */
void endSession()
{
    delete session;
    session = nullptr;
}

CPlugin& instance()
{
    return session->plugin;
}

void expectWithinLimits (const CPlugin& plugin)
{
    for (int index = 0; index < P::count; ++index)
    {
        const auto& info = getHostParameterInfo (index);
        const auto value = plugin.getParameterValue (index);
        expect (std::isfinite (value) && value >= info.start && value <= info.end, "a parameter left its range");
    }
}

/** What the record asks for, as far as the parameters' ranges let it. */
void expectRecordApplied (const CPlugin& plugin, const StateRecord& record)
{
    const auto clamped = [] (int value, int lowest, int highest) { return static_cast<float> (std::clamp (value, lowest, highest)); };

    expect (plugin.getParameterValue (P::objectNumber) == clamped (record.objectNumber, 1, 128), "the object number was not restored");
    expect (plugin.getParameterValue (P::layerNumber) == clamped (record.layerNumber, 1, 12), "the layer was not restored");
    expect (plugin.getParameterValue (P::coordinate) == clamped (record.coordinateIndex, 0, 1), "the coordinate mode was not restored");
    // Only the lowest byte counts; any byte but 0 switches "osc on" on.
    expect (plugin.getOscEnabled() == ((record.oscSwitch & 0xff) != 0 ? 1 : 0), "the OSC switch was not restored");
}

/** A saved state restores to itself: saving again gives the same bytes. */
void expectSavedStateRestoresToItself (CPlugin& plugin)
{
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    plugin.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    juce::MemoryBlock again;
    plugin.getStateInformation (again);
    expect (saved == again, "a saved state did not restore to itself");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The instance starts discovery, which must not reach the machine's network, nor
    // meet another fuzzer's instances.
    if (! cmachine::isolation::isolateInNetworkOfItsOwn())
    {
        std::fprintf (stderr, "cannot leave the machine's network; run as root or inside unshare -n\n");
        std::exit (2);
    }

    session = new Session();
    std::atexit (endSession);
    // Ticks would send to the renderer; this fuzzer is about the restore alone.
    CController::getInstance()->stopTimer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly the given size, so that any read past it is caught.
    const std::vector<std::uint8_t> state (data, data + size);
    const auto record = StateRecord::read (state.data(), state.size());
    const auto chosen = ChosenRendererExtension::readAfterRecord (state.data(), state.size());
    auto* controller = CController::getInstance();
    const auto controllerAddress = controller->getRendererAddress();

    auto& plugin = instance();
    plugin.setStateInformation (state.data(), static_cast<int> (state.size()));

    expectWithinLimits (plugin);
    expectRecordApplied (plugin, record);

    // With no choice of the user's in the process, the session's renderer
    // comes back: the one it remembers the user chose, or else the record's
    // address unless it is the default. Broadcast and network addresses
    // never.
    const auto saved = chosen                                            ? chosen->address
        : record.rendererAddress != RendererLink::defaultRendererAddress ? record.rendererAddress
                                                                         : juce::String();
    const auto expected = saved.isNotEmpty() && TargetAddress::namesOneHost (saved) ? saved : controllerAddress;
    expect (controller->getRendererAddress() == expected, "the renderer address did not follow the restore rule");
    expect (! chosen || controller->getChosenRenderer() == std::optional<ChosenRenderer> (*chosen) || expected != chosen->address,
            "the remembered renderer was not restored as the user's choice");

    expectSavedStateRestoresToItself (plugin);

    // The next input starts from the default address again, with no choice made.
    controller->setRendererAddress (ChangeSource::link, RendererLink::defaultRendererAddress);
    return 0;
}
