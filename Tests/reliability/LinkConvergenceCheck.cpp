/*
 * Drives a set of instances through writes from the host and reports from the renderer, and
 * collects a line of text for each deviation. run() first flushes older renderer traffic with
 * markers, then gives each instance its own object number, since message addresses are built from
 * it. Each host step writes new values, waits for the link to settle, and compares both the
 * instances and the renderer's record with what was written. The renderer's reports come last, and
 * none of their values may be sent back. The steps rely on this order, because each expects the
 * previous one's traffic to have ended.
 */
#include "LinkConvergenceCheck.h"

#include "ExpectedRendererState.h"
#include "HostAutomation.h"
#include "WaitUntil.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace cmachine::testing
{

namespace
{
namespace P = ParameterIndex;
namespace C = ChangeCode;

// What the host writes in the second step: everything but the identity of the
// first step and the first position of the third.
const std::vector<int> hostValueParameters { P::layerLevel, P::layerOn, P::width, P::renderMode, P::reverbLevel,
                                             // clang-format off
                                             P::reverbOn, P::curvePosition, P::space, P::spread, P::coordinate,
                                             P::masterLevel, P::masterOn, P::snapshotRewrite, P::snapshotNumber,
                                             P::x2, P::y2, P::z2 };
// clang-format on

// Messages without an object number: every instance sends them to the same
// address, so the host gives them the same value everywhere.
const std::vector<int> sharedParameters { P::masterLevel, P::masterOn, P::snapshotRewrite, P::snapshotNumber };

// The single code position2 stands for the three parameters x2, y2 and z2. P::coordinate is
// written too but has no code here, so it is checked in the instance and not at the renderer.
const ChangeCodeSet hostValueCodes { C::position2, C::layerLevel, C::layerOn, C::width, C::renderMode, C::reverbLevel,
                                     // clang-format off
                                     C::reverbOn, C::curvePosition, C::space, C::spread, C::masterLevel, C::masterOn,
                                     C::snapshotRewrite, C::snapshotNumber };
// clang-format on

/** One quantity that the renderer reports per object. */
struct Report
{
    const char* prefix; ///< the address before the object number
    bool layered;       ///< prefix continues after "/cm/plugin/layer/<layer>"
    int index;
    bool asInt;
};

// A prefix ends where the object number is appended. The types in the last column decide whether
// the value travels as an integer or as a float.
const std::vector<Report> rendererReports {
    // clang-format off
    { "/cm/plugin/obj/render/width/", false, P::width,         false },
    { "/cm/plugin/rev/obj/level/",    false, P::reverbLevel,   false },
    { "/cm/plugin/rev/obj/on/",       false, P::reverbOn,      true },
    { "/cm/plugin/obj/curve/pos/",    false, P::curvePosition, false },
    { "/cm/plugin/obj/space/",        false, P::space,         true },
    { "/cm/plugin/obj/render/mode/",  false, P::renderMode,    true },
    { "/cm/plugin/obj/pair/spread/",  false, P::spread,        false },
    { "/obj/level/",                  true,  P::layerLevel,    false },
    { "/obj/on/",                     true,  P::layerOn,       true },
    // clang-format on
};

// Objects reported between two markers; keeps a burst within the socket's buffer.
constexpr std::size_t objectsPerBurst = 8;

bool isFloatParameter (int index)
{
    return getHostParameterInfo (index).kind == ParameterKind::floating;
}

// A float may be off by half an interval, which absorbs conversion errors and still tells
// neighbouring grid values apart: with an interval of 0.5 the tolerance is 0.25. Other kinds must
// match exactly.
bool holds (const CPlugin& instance, int index, float expected)
{
    const auto actual = instance.getParameterValue (index);
    return isFloatParameter (index) ? std::abs (actual - expected) <= getHostParameterInfo (index).interval * 0.5f
                                    : actual == expected;
}

std::string objectName (const CPlugin& instance)
{
    return "object " + std::to_string (instance.getObjectNumber());
}

// Tempo and object request messages do not count as values, so their arrival after the reports is
// no failure.
bool isValueAddress (const juce::String& oscAddress)
{
    return oscAddress != "/cm/plugin/tempo" && ! oscAddress.startsWith ("/cm/plugin/obj/request/");
}
} // namespace

LinkConvergenceCheck::LinkConvergenceCheck (InProcessRenderer& rendererToUse, std::uint32_t seed)
    : renderer (rendererToUse), random (seed)
{
}

std::vector<std::string> LinkConvergenceCheck::run (const std::vector<CPlugin*>& instances, const juce::String& rendererAddress)
{
    // Cleared so that the same object can run again. The marker level and the random sequence
    // carry on from the previous run.
    failures.clear();
    address = rendererAddress;

    // Without a complete drain an old report could still overwrite a value written below, so the
    // later steps would prove nothing.
    if (! drainRendererTraffic (instances))
        return failures;

    giveIdentities (instances);

    if (! waitUntilLinkSettles (instances))
        fail ("the link did not settle after the identities");

    expectValues (writeHostValues (instances, hostValueParameters), "host values");
    expectArrivals (instances, hostValueCodes, "host values");

    expectValues (writeHostValues (instances, { P::x, P::y, P::z }), "host position");
    expectArrivals (instances, { C::position1 }, "host position");

    // Read before the first report goes out, so whatever the plug-in sends from here on has a
    // higher number. The quiet wait in the step before keeps late host values from being counted.
    const auto beforeReports = renderer.getSequence();
    expectValues (reportRendererValues (instances), "renderer values");

    // Sending back would take a tick and a trip through the socket, so both the controller and the
    // socket must be idle before their absence means anything.
    if (! waitUntilLinkSettles (instances) || ! renderer.waitUntilQuiet (std::chrono::milliseconds (250), std::chrono::seconds (5)))
        fail ("the link did not settle after the renderer's reports");

    expectNothingSentBackAfter (beforeReports);
    return failures;
}

bool LinkConvergenceCheck::drainRendererTraffic (const std::vector<CPlugin*>& instances)
{
    // Three changes of "master level" after construction post nothing; four
    // distinct markers take every instance past them.
    for (int marker = 0; marker < 4; ++marker)
        if (! applyMarker (instances))
            return false;

    if (! waitUntilLinkSettles (instances))
    {
        fail ("the link did not settle after the load");
        return false;
    }

    return true;
}

bool LinkConvergenceCheck::applyMarker (const std::vector<CPlugin*>& instances)
{
    // Levels go from -80 down to -83 in steps of 0.5 and then start at -80 again. Two markers in a
    // row therefore differ, and an instance still holding the previous one is not taken for having
    // received the new one.
    markerLevel = markerLevel <= -83.0f ? -80.0f : markerLevel - 0.5f;

    if (! renderer.send (juce::OSCMessage ("/cm/plugin/master/level", markerLevel)))
    {
        fail ("the renderer could not send its marker");
        return false;
    }

    // Messages are handled in order: once the marker is everywhere, so is
    // everything the renderer sent before it.
    const auto arrived = waitUntil ([&] {
        return std::all_of (instances.begin(), instances.end(),
                            [&] (const CPlugin* instance) { return holds (*instance, P::masterLevel, markerLevel); });
    },
                                    std::chrono::seconds (20));

    if (! arrived)
        fail ("the renderer's marker " + std::to_string (markerLevel) + " did not reach every instance");

    return arrived;
}

void LinkConvergenceCheck::giveIdentities (const std::vector<CPlugin*>& instances)
{
    std::vector<int> numbers (instances.size());
    std::iota (numbers.begin(), numbers.end(), 1);
    // Shuffling 1 to n keeps the numbers unique; three instances may get 2, 3, 1. With a number
    // used twice, two instances would send to the same address and hide each other's messages.
    // Layers may repeat, as the object number still separates the addresses.
    std::shuffle (numbers.begin(), numbers.end(), random);

    for (std::size_t position = 0; position < instances.size(); ++position)
    {
        auto& instance = *instances[position];
        hostWrite (instance, P::oscOn, 1.0f);
        hostWrite (instance, P::pairOn, 0.0f);
        hostWrite (instance, P::objectNumber, static_cast<float> (numbers[position]));
        hostWrite (instance, P::layerNumber, static_cast<float> (std::uniform_int_distribution<int> (1, 12) (random)));
    }
}

std::vector<LinkConvergenceCheck::Written> LinkConvergenceCheck::writeHostValues (const std::vector<CPlugin*>& instances,
                                                                                  const std::vector<int>& indices)
{
    std::vector<Written> written;

    for (const auto index : indices)
    {
        const auto shared = std::find (sharedParameters.begin(), sharedParameters.end(), index) != sharedParameters.end();
        // Drawn for each index, shared or not, so removing the draw changes the random values that
        // follow. Its distance is measured from the first instance's value only.
        const auto sharedValue = newGridValue (*instances.front(), index);

        // What is recorded is the value hostWrite() returns, not the one drawn, because the
        // conversion to the normalised range may shift it slightly.
        for (auto* instance : instances)
            written.push_back ({ instance, index, hostWrite (*instance, index, shared ? sharedValue : newGridValue (*instance, index)) });
    }

    if (! waitUntilLinkSettles (instances))
        fail ("the link did not settle after the host's writes");

    return written;
}

std::vector<LinkConvergenceCheck::Written> LinkConvergenceCheck::reportRendererValues (const std::vector<CPlugin*>& instances)
{
    std::vector<Written> written;

    for (std::size_t first = 0; first < instances.size(); first += objectsPerBurst)
    {
        // Twenty instances make bursts of 8, 8 and 4. Each instance takes one position message and
        // nine reports, so a full burst is 80 messages before its marker.
        const auto last = std::min (instances.size(), first + objectsPerBurst);

        for (auto position = first; position < last; ++position)
        {
            auto* instance = instances[position];
            const auto object = juce::String (instance->getObjectNumber());
            const auto layer = juce::String (static_cast<int> (instance->getParameterValue (P::layerNumber)));

            juce::OSCMessage move ("/cm/plugin/obj/pos/xyz/" + object);

            // The three coordinates travel in one message, in this order, but are recorded as
            // three separate values to check.
            for (const auto index : { P::x, P::y, P::z })
            {
                written.push_back ({ instance, index, newGridValue (*instance, index) });
                move.addFloat32 (written.back().value);
            }

            renderer.send (move);

            for (const auto& report : rendererReports)
            {
                const auto value = newGridValue (*instance, report.index);
                // For object 3 on layer 5 the level goes to "/cm/plugin/layer/5/obj/level/3",
                // while an unlayered report such as reverb on goes to "/cm/plugin/rev/obj/on/3".
                const auto path = (report.layered ? "/cm/plugin/layer/" + layer + report.prefix : juce::String (report.prefix)) + object;
                renderer.send (report.asInt ? juce::OSCMessage (path, static_cast<juce::int32> (value)) : juce::OSCMessage (path, value));
                written.push_back ({ instance, report.index, value });
            }
        }

        // The marker holds back the next burst until this one has been handled. If it fails, the
        // failure is already noted, and the values reported so far are still returned for
        // checking.
        if (! applyMarker (instances))
            break;
    }

    return written;
}

// Draws a random value on the parameter's grid until one is far enough from the current value.
// With a range of 0 to 1, an interval of 0.25 and a current float value of 0.5, only 0 and 1
// qualify. The range must contain such a value, or the loop does not end.
float LinkConvergenceCheck::newGridValue (const CPlugin& instance, int index)
{
    const auto& info = getHostParameterInfo (index);
    // Rounded rather than cut off, because a float quotient may land just below the whole number
    // and lose the last step.
    const auto steps = static_cast<int> (std::lround ((info.end - info.start) / info.interval));
    const auto current = instance.getParameterValue (index);
    // A change smaller than one interval may be ignored; two keep clear of rounding.
    const auto minimumDistance = isFloatParameter (index) ? 2.0f * info.interval : 1.0f;

    for (;;)
    {
        const auto value = info.start + info.interval * static_cast<float> (std::uniform_int_distribution<int> (0, steps) (random));

        if (std::abs (value - current) >= minimumDistance)
            return value;
    }
}

// Converts to the normalised range and back, and returns the result, which is what the parameter
// makes of the write. A parameter that is not ranged makes the reference cast throw std::bad_cast.
// Nothing is set when the parameter already holds the value.
float LinkConvergenceCheck::hostWrite (CPlugin& instance, int index, float plainValue)
{
    auto& parameter = dynamic_cast<juce::RangedAudioParameter&> (hostParameter (instance, index));
    const auto normalised = parameter.convertTo0to1 (plainValue);
    writeAsHost (parameter, normalised);
    return parameter.convertFrom0to1 (normalised);
}

// Called after a whole step, so it also finds a value that was right at first and then overwritten
// by a write meant for another instance or parameter. That works because a step writes each
// parameter of an instance once.
void LinkConvergenceCheck::expectValues (const std::vector<Written>& written, const char* step)
{
    for (const auto& value : written)
        if (! holds (*value.instance, value.index, value.value))
            fail (std::string (step) + ": " + objectName (*value.instance) + " holds "
                  + std::to_string (value.instance->getParameterValue (value.index)) + " in parameter "
                  + std::to_string (value.index) + ", " + std::to_string (value.value) + " was written last");
}

void LinkConvergenceCheck::expectArrivals (const std::vector<CPlugin*>& instances, ChangeCodeSet codes, const char* step)
{
    // A controller with nothing left to send does not mean the datagrams have been read, so the
    // arrivals are compared only after 150 ms of silence.
    if (! renderer.waitUntilQuiet (std::chrono::milliseconds (150), std::chrono::seconds (5)))
        fail (std::string (step) + ": the renderer's traffic did not end");

    for (const auto* instance : instances)
        for (const auto& line : findMissingMessages (renderer, address, expectedMessages (*instance, codes)))
            fail (std::string (step) + ": " + objectName (*instance) + ": " + line);
}

void LinkConvergenceCheck::expectNothingSentBackAfter (std::uint64_t sequence)
{
    // Gives one line per address, however many messages came. The master level counts as well, so
    // a marker sent back is also a failure.
    for (const auto& oscAddress : renderer.addressesReceivedAfter (sequence))
        if (isValueAddress (oscAddress))
            fail ("a value the renderer reported was sent back to it at " + oscAddress.toStdString());
}

void LinkConvergenceCheck::fail (const std::string& line)
{
    failures.push_back (line);
}

} // namespace cmachine::testing
