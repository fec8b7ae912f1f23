#include "link/OscAddressSpace.h"

#include "core/ChangeCode.h"
#include "core/HostParameterList.h"
#include "core/LeadingInteger.h"

#include <cmath>

namespace cmachine
{

namespace
{
using Addressing = OscAddressSpace::Addressing;
using Argument = OscAddressSpace::Argument;
using Kind = OscAddressSpace::IncomingRoute::Kind;
namespace C = ChangeCode;
namespace P = ParameterIndex;

constexpr const char* layerPrefix = "/cm/plugin/layer/";

enum class Match { prefix, substring };

struct IncomingPattern
{
    const char* pattern;
    Match match;
    int code;
    int parameterIndex;
    bool argumentIsInt;
};

// Object patterns in the order they are tried; the first that matches decides.
const IncomingPattern objectPatterns[] {
    { "/cm/plugin/obj/pos/xyz",        Match::prefix,    C::position1,     P::x,             false },
    { "/cm/plugin/obj/render/width",   Match::prefix,    C::width,         P::width,         false },
    { "/cm/plugin/rev/obj/level",      Match::prefix,    C::reverbLevel,   P::reverbLevel,   false },
    { "/cm/plugin/rev/obj/on",         Match::prefix,    C::reverbOn,      P::reverbOn,      true },
    { "/cm/plugin/obj/curve/pos",      Match::prefix,    C::curvePosition, P::curvePosition, false },
    { "/cm/plugin/obj/space",          Match::substring, C::space,         P::space,         true },
    { "/cm/plugin/obj/pair/on",        Match::substring, C::pairOn,        P::pairOn,        true },
    { "/cm/plugin/obj/render/mode",    Match::substring, C::renderMode,    P::renderMode,    true },
    { "/cm/plugin/obj/pair/spread",    Match::substring, C::spread,        P::spread,        false },
};

bool matches (const juce::String& address, const char* pattern, Match match)
{
    return match == Match::prefix ? address.startsWith (pattern) : address.contains (pattern);
}

int leadingIntegerOf (const juce::String& text)
{
    return readLeadingInteger (text.toStdString());
}

// Layer messages name their layer after "/cm/plugin/layer/" and are then told
// apart by what follows that layer number.
OscAddressSpace::IncomingRoute classifyLayerMessage (const juce::String& address, OscAddressSpace::IncomingRoute route)
{
    route.layerNumber = leadingIntegerOf (address.fromLastOccurrenceOf (layerPrefix, false, false));
    const auto layerText = juce::String (layerPrefix) + juce::String (route.layerNumber);

    if (address.contains (layerText + "/obj/on"))
    {
        route.code = C::layerOn;
        route.parameterIndex = P::layerOn;
        route.argumentIsInt = true;
    }
    else if (address.contains (layerText + "/obj/level"))
    {
        route.code = C::layerLevel;
        route.parameterIndex = P::layerLevel;
    }
    else
    {
        route.kind = Kind::ignored;
    }

    return route;
}
} // namespace

//==============================================================================
const std::vector<OscAddressSpace::OutgoingMessage>& OscAddressSpace::getOutgoingMessages()
{
    static const std::vector<OutgoingMessage> messages {
        { C::position1,       "/cm/plugin/obj/pos/xyz/",       Addressing::object,         Argument::position1,    -1 },
        { C::position2,       "/cm/plugin/obj/pos/xyz/",       Addressing::pairObject,     Argument::position2,    -1 },
        { C::layerNumber,     "/cm/plugin/obj/request/",       Addressing::object,         Argument::objectNumber, -1 },
        { C::layerLevel,      "level/",                        Addressing::layerAndObject, Argument::layerLevel,   P::layerLevel },
        { C::layerOn,         "on/",                           Addressing::layerAndObject, Argument::intValue,     P::layerOn },
        { C::width,           "/cm/plugin/obj/render/width/",  Addressing::object,         Argument::floatValue,   P::width },
        { C::renderMode,      "/cm/plugin/obj/render/mode/",   Addressing::object,         Argument::intValue,     P::renderMode },
        { C::reverbLevel,     "/cm/plugin/rev/obj/level/",     Addressing::object,         Argument::floatValue,   P::reverbLevel },
        { C::reverbOn,        "/cm/plugin/rev/obj/on/",        Addressing::object,         Argument::intValue,     P::reverbOn },
        { C::curvePosition,   "/cm/plugin/obj/curve/pos/",     Addressing::object,         Argument::floatValue,   P::curvePosition },
        { C::space,           "/cm/plugin/obj/space/",         Addressing::object,         Argument::intValue,     P::space },
        { C::pairOn,          "/cm/plugin/obj/pair/on/",       Addressing::object,         Argument::intValue,     P::pairOn },
        { C::spread,          "/cm/plugin/obj/pair/spread/",   Addressing::object,         Argument::floatValue,   P::spread },
        { C::masterLevel,     masterLevelAddress,              Addressing::plain,          Argument::floatValue,   P::masterLevel },
        { C::masterOn,        masterOnAddress,                 Addressing::plain,          Argument::intValue,     P::masterOn },
        { C::snapshotRewrite, "/cm/plugin/snapshot/rewrite",   Addressing::plain,          Argument::intValue,     P::snapshotRewrite },
        { C::snapshotNumber,  "/cm/plugin/snapshot/num",       Addressing::plain,          Argument::floatValue,   P::snapshotNumber },
    };

    return messages;
}

juce::String OscAddressSpace::formatAddress (const OutgoingMessage& message, int objectNumber, int layerNumber)
{
    switch (message.addressing)
    {
        case Addressing::object:          return message.address + juce::String (objectNumber);
        case Addressing::pairObject:      return message.address + juce::String (objectNumber + 1);
        case Addressing::layerAndObject:  return layerPrefix + juce::String (layerNumber) + "/obj/" + message.address + juce::String (objectNumber);
        case Addressing::plain:           break;
    }

    return message.address;
}

juce::String OscAddressSpace::requestAddress (int objectNumber)
{
    return "/cm/plugin/obj/request/" + juce::String (objectNumber);
}

float OscAddressSpace::roundLayerLevel (float level)
{
    return static_cast<float> (std::round (level * 10.0f)) / 10.0f;
}

//==============================================================================
OscAddressSpace::IncomingRoute OscAddressSpace::classify (const juce::String& address)
{
    IncomingRoute route;

    if (address.startsWith (masterLevelAddress))
    {
        route.kind = Kind::masterLevel;
        route.parameterIndex = P::masterLevel;
        return route;
    }

    if (address.startsWith (masterOnAddress))
    {
        route.kind = Kind::masterOn;
        route.parameterIndex = P::masterOn;
        route.argumentIsInt = true;
        return route;
    }

    route.objectNumber = leadingIntegerOf (address.fromLastOccurrenceOf ("/", false, false));

    if (route.objectNumber <= 0)
        return route;

    route.kind = Kind::object;

    for (const auto& pattern : objectPatterns)
    {
        if (matches (address, pattern.pattern, pattern.match))
        {
            route.code = pattern.code;
            route.parameterIndex = pattern.parameterIndex;
            route.argumentIsInt = pattern.argumentIsInt;
            return route;
        }
    }

    if (address.contains (layerPrefix))
        return classifyLayerMessage (address, route);

    route.kind = Kind::ignored;
    return route;
}

} // namespace cmachine
