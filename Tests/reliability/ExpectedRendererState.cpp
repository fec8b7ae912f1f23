/*
 * Works out from an instance's current values which messages the renderer should hold, and
 * compares them with what it recorded last. Expected arguments are computed at the moment of the
 * call, so the link has to settle first and the values must not change in between. Settling takes
 * two steps: posted codes are delivered to the controller's slot, then the controller's ticks
 * empty it.
 */
#include "ExpectedRendererState.h"

#include "BoardMarker.h"
#include "WaitUntil.h"

#include "link/OscAddressSpace.h"

#include <cmath>

namespace cmachine::testing
{

namespace
{
namespace P = ParameterIndex;
using Argument = OscAddressSpace::Argument;

// Whole numbers are returned as floats too, because the renderer records integer arguments that
// way and the two lists are compared directly.
std::vector<float> argumentsOf (const CPlugin& instance, const OscAddressSpace::OutgoingMessage& message)
{
    const auto value = [&instance] (int index) { return instance.getParameterValue (index); };

    switch (message.argument)
    {
        case Argument::position1: return { value (P::x), value (P::y), value (P::z) };
        case Argument::position2: return { value (P::x2), value (P::y2), value (P::z2) };
        case Argument::objectNumber: return { static_cast<float> (instance.getObjectNumber()) };
        case Argument::layerLevel: return { OscAddressSpace::roundLayerLevel (value (message.parameterIndex)) };
        case Argument::floatValue: return { value (message.parameterIndex) };
        case Argument::intValue: return { std::nearbyint (value (message.parameterIndex)) };
    }

    return {};
}

std::string describe (const std::vector<float>& arguments)
{
    // The size test puts a space before each argument but the first: 1 and 2 give "(1.000000
    // 2.000000)".
    std::string text = "(";

    for (const auto argument : arguments)
        text += (text.size() > 1 ? " " : "") + std::to_string (argument);

    return text + ")";
}
} // namespace

std::vector<ExpectedMessage> expectedMessages (const CPlugin& instance, ChangeCodeSet codes)
{
    std::vector<ExpectedMessage> expected;
    const auto objectNumber = instance.getObjectNumber();
    const auto layerNumber = static_cast<int> (instance.getParameterValue (P::layerNumber));

    for (const auto& message : OscAddressSpace::getOutgoingMessages())
        if (codes.contains (message.code) && message.argument != Argument::objectNumber)
            expected.push_back ({ OscAddressSpace::formatAddress (message, objectNumber, layerNumber),
                                  argumentsOf (instance, message) });

    return expected;
}

std::vector<std::string> findMissingMessages (const InProcessRenderer& renderer, const juce::String& localAddress,
                                              const std::vector<ExpectedMessage>& expected)
{
    std::vector<std::string> missing;

    for (const auto& message : expected)
    {
        const auto received = renderer.lastReceived (localAddress, message.address);

        // The comparison is exact, in number of arguments as well as in value, so argumentsOf must
        // round just as the sender does.
        if (! received)
            missing.push_back (message.address.toStdString() + ": nothing arrived, expected " + describe (message.arguments));
        else if (received->arguments != message.arguments)
            missing.push_back (message.address.toStdString() + ": " + describe (received->arguments)
                               + " arrived last, expected " + describe (message.arguments));
    }

    return missing;
}

bool controllerHasNothingToSend (const CPlugin& instance)
{
    if (! instance.getSentCodes().isEmpty())
        return false;

    auto pending = false;
    // The codes are only looked at, not taken, since taking them would keep the controller from
    // sending them.
    ValueCodes.forEach ([&] (int code) { pending = pending || instance.peekChange (ConsumerSlot::controller, code); });
    return ! pending;
}

bool waitUntilLinkSettles (const std::vector<CPlugin*>& instances, std::chrono::milliseconds limit)
{
    // Delivery comes first: a code still on its way to the slot would be invisible to the check
    // below, which could then succeed too early. The limit applies only to the second wait.
    for (auto* instance : instances)
        if (! allPostsDelivered (*instance))
            return false;

    return waitUntil ([&instances] {
        for (const auto* instance : instances)
            if (! controllerHasNothingToSend (*instance))
                return false;

        return true;
    },
                      limit);
}

} // namespace cmachine::testing
