// Sends arbitrary datagrams to the plug-in's port on loopback, where the
// link's own receiver reads and decodes them on its thread and the controller
// applies them on the message thread: the whole path that a datagram from the
// network takes, with nothing replaced. After each input a marker message
// follows and the message loop runs until it has been applied, so every input
// has been handled completely before the checks.
//
// The sanitizers catch memory errors along the way; the checks catch a
// datagram that pushes a parameter out of its range or changes what the
// renderer may never change, and a link that stops handling datagrams.

#include "NetworkIsolation.h"

#include "core/CPlugin.h"
#include "link/CController.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace cmachine;

namespace
{
namespace P = ParameterIndex;

constexpr int pluginPort = 5342;
constexpr std::size_t largestDatagram = 65507;

void expect (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "incoming OSC: %s\n", what);
        std::abort();
    }
}

/** Three objects: 1 pairs with 2, whose layer is 3, so that every route of
    the handler has somewhere to go. They live for the whole run. */
struct Session
{
    Session()
    {
        for (auto& plugin : plugins)
            plugin = std::make_unique<CPlugin>();

        CController::getInstance()->stopTimer();
        plugins[0]->setParameterValue (ChangeSource::host, P::pairOn, 1.0f);
        plugins[1]->setParameterValue (ChangeSource::host, P::layerNumber, 3.0f);
        sender.bindToPort (0, "127.0.0.1");
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::array<std::unique_ptr<CPlugin>, 3> plugins;
    juce::DatagramSocket sender { false };
    float marker = -83.0f;
};

Session* current = nullptr;

Session& session()
{
    return *current;
}

/** libFuzzer ends the run with exit(): the instances go first, as in a host. */
void endSession()
{
    delete current;
    current = nullptr;
}

void appendPadded (std::vector<std::uint8_t>& bytes, const char* text)
{
    do
        bytes.push_back (static_cast<std::uint8_t> (*text));
    while (*text++ != '\0');

    while (bytes.size() % 4 != 0)
        bytes.push_back (0);
}

/** "/cm/plugin/master/level" with one float, as OSC bytes. */
std::vector<std::uint8_t> markerDatagram (float level)
{
    std::vector<std::uint8_t> bytes;
    appendPadded (bytes, "/cm/plugin/master/level");
    appendPadded (bytes, ",f");
    std::uint32_t bits = 0;
    std::memcpy (&bits, &level, sizeof (bits));

    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back (static_cast<std::uint8_t> (bits >> shift));
    return bytes;
}

bool send (const void* data, std::size_t size)
{
    return session().sender.write ("127.0.0.1", pluginPort, data, static_cast<int> (size)) == static_cast<int> (size);
}

float masterLevel()
{
    return session().plugins[0]->getParameterValue (P::masterLevel);
}

/** Datagrams are handled in order: once the marker is applied, so is the input. */
void waitForMarker()
{
    auto& state = session();
    state.marker = masterLevel() == -83.0f ? -83.5f : -83.0f;
    const auto marker = markerDatagram (state.marker);
    expect (send (marker.data(), marker.size()), "the marker could not be sent");

    const auto deadline = juce::Time::getMillisecondCounter() + 5000;

    while (masterLevel() != state.marker)
    {
        expect (juce::Time::getMillisecondCounter() < deadline, "the link stopped handling datagrams");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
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
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The instances start discovery, which must not reach the machine's network, nor
    // meet another fuzzer's instances.
    if (! cmachine::isolation::isolateInNetworkOfItsOwn())
    {
        std::fprintf (stderr, "cannot leave the machine's network; run as root or inside unshare -n\n");
        std::exit (2);
    }

    current = new Session();
    std::atexit (endSession);
    expect (session().sender.getBoundPort() > 0, "the fuzzer's socket could not be bound");
    expect (CController::getInstance()->renderer().isReceiverBound(), "the plug-in's port is taken");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > largestDatagram)
        return 0;

    auto& state = session();
    expect (send (data, size), "the datagram could not be sent");
    waitForMarker();

    for (int object = 1; object <= 3; ++object)
    {
        const auto& plugin = *state.plugins[static_cast<std::size_t> (object - 1)];
        expectWithinLimits (plugin);
        expect (plugin.getObjectNumber() == object, "the renderer changed an object number");
        expect (plugin.getParameterValue (P::oscOn) == 1.0f, "the renderer changed the OSC switch");
    }

    return 0;
}
