/*
 * Translates between parameter changes and OSC messages in both directions. Outgoing, a table row
 * chosen by its change code tells writeAddress() how to build the address and messageOf() which
 * parameter values to add as arguments. Incoming, classify() turns an address into a route that
 * names the target parameter, the object and, for layer messages, the layer; it reads no
 * arguments, but says whether the first is an integer. The functions keep no state between calls:
 * what they share are constant tables and the layer prefix, which serves both directions.
 */
#include "link/OscAddressSpace.h"

#include "core/CPlugin.h"
#include "core/ChangeCode.h"
#include "core/HostParameterList.h"
#include "core/LeadingInteger.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace cmachine
{

namespace
{
using Addressing = OscAddressSpace::Addressing;
using Argument = OscAddressSpace::Argument;
using Kind = OscAddressSpace::IncomingRoute::Kind;
namespace C = ChangeCode;
namespace P = ParameterIndex;

// Used to write layer addresses as well as to recognise them, so a change here moves both
// directions together.
constexpr const char* layerPrefix = "/cm/plugin/layer/";

// How a pattern is compared with an address. Either way, whatever follows the pattern, such as the
// object number, does not hinder the match.
enum class Match
{
    // The address must begin with the pattern.
    prefix,
    // The pattern may stand anywhere in the address, so text in front of it is accepted too.
    substring
};

// One row of the incoming table: the text to look for, and what the route receives when it is
// found. For a position, which carries three values, the parameter index names the first of them,
// x.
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
    // clang-format off
    { "/cm/plugin/obj/pos/xyz",        Match::prefix,    C::position1,     P::x,             false },
    { "/cm/plugin/obj/render/width",   Match::prefix,    C::width,         P::width,         false },
    { "/cm/plugin/rev/obj/level",      Match::prefix,    C::reverbLevel,   P::reverbLevel,   false },
    { "/cm/plugin/rev/obj/on",         Match::prefix,    C::reverbOn,      P::reverbOn,      true },
    { "/cm/plugin/obj/curve/pos",      Match::prefix,    C::curvePosition, P::curvePosition, false },
    { "/cm/plugin/obj/space",          Match::substring, C::space,         P::space,         true },
    { "/cm/plugin/obj/pair/on",        Match::substring, C::pairOn,        P::pairOn,        true },
    { "/cm/plugin/obj/render/mode",    Match::substring, C::renderMode,    P::renderMode,    true },
    { "/cm/plugin/obj/pair/spread",    Match::substring, C::spread,        P::spread,        false },
    // clang-format on
};

bool contains (std::string_view text, std::string_view part) noexcept
{
    return text.find (part) != std::string_view::npos;
}

bool matches (std::string_view address, const char* pattern, Match match) noexcept
{
    // An address shorter than the pattern is no special case: substr stops at its end, and the
    // shorter text compares unequal.
    return match == Match::prefix ? address.substr (0, std::string_view (pattern).size()) == pattern
                                  : contains (address, pattern);
}

/** The text after the last occurrence of the part, or the whole text when the
    part does not occur in it. */
std::string_view afterLast (std::string_view text, std::string_view part) noexcept
{
    // Searching from the end makes the last occurrence decide: with "/" as the part,
    // "/cm/plugin/obj/pos/xyz/12" gives "12".
    const auto found = text.rfind (part);
    return found == std::string_view::npos ? text : text.substr (found + part.size());
}

/** True if the address contains the layer prefix, the layer number and then
    the given text. */
bool containsLayerPart (std::string_view address, int layerNumber, std::string_view rest) noexcept
{
    // Large enough for the text built here: 17 characters of prefix, at most 11 for an int with
    // its sign, and 10 for "/obj/level", the longest rest in use, make 38. The copies below check
    // no bounds, so a longer prefix or rest must still fit.
    std::array<char, 64> text {};
    const std::string_view prefix (layerPrefix);
    std::memcpy (text.data(), prefix.data(), prefix.size());
    const auto number = std::to_chars (text.data() + prefix.size(), text.data() + text.size(), layerNumber).ptr;
    std::memcpy (number, rest.data(), rest.size());
    // The view gets its length from the end of the number plus the rest, as no terminator is
    // relied on.
    return contains (address, { text.data(), static_cast<std::size_t> (number - text.data()) + rest.size() });
}

// Layer messages name their layer after "/cm/plugin/layer/" and are then told
// apart by what follows that layer number.
OscAddressSpace::IncomingRoute classifyLayerMessage (std::string_view address, OscAddressSpace::IncomingRoute route)
{
    // For "/cm/plugin/layer/2/obj/level/7" the text after the prefix is "2/obj/level/7", which
    // gives layer 2. The number is then written out again for the comparisons below, so a layer
    // spelled "02" matches neither of them and the message is ignored.
    route.layerNumber = readLeadingInteger (afterLast (address, layerPrefix));

    if (containsLayerPart (address, route.layerNumber, "/obj/on"))
    {
        route.code = C::layerOn;
        route.parameterIndex = P::layerOn;
        route.argumentIsInt = true;
    }
    else if (containsLayerPart (address, route.layerNumber, "/obj/level"))
    {
        // The integer flag keeps its default of false, since a level travels as a float.
        route.code = C::layerLevel;
        route.parameterIndex = P::layerLevel;
    }
    else
    {
        // The caller has already marked the route as an object message, so an unknown layer
        // message must be turned back to ignored here.
        route.kind = Kind::ignored;
    }

    return route;
}
} // namespace

//==============================================================================
const std::vector<OscAddressSpace::OutgoingMessage>& OscAddressSpace::getOutgoingMessages()
{
    // Built once, at the first call, so the returned reference stays valid for later callers. The
    // order of the rows is the order of sending. The two layer rows hold just the piece between
    // "/obj/" and the object number, and writeAddress() supplies the rest. Both position rows
    // share one address and differ in the object they name.
    static const std::vector<OutgoingMessage> messages {
        // clang-format off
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
        // clang-format on
    };

    return messages;
}

juce::String OscAddressSpace::formatAddress (const OutgoingMessage& message, int objectNumber, int layerNumber)
{
    // Goes through the same writer as a real message, so the text form cannot drift from what is
    // sent.
    OscMessageWriter writer;
    writeAddress (writer, message, objectNumber, layerNumber);
    const auto address = writer.getAddress();
    return juce::String (juce::CharPointer_UTF8 (address.data()), address.size());
}

void OscAddressSpace::writeAddress (OscMessageWriter& writer, const OutgoingMessage& message, int objectNumber, int layerNumber)
{
    switch (message.addressing)
    {
        case Addressing::object:
            writer.appendToAddress (message.address).appendToAddress (objectNumber);
            return;

        case Addressing::pairObject:
            // The second position belongs to the pair partner, which has the next object number:
            // for object 5 it is addressed to object 6.
            writer.appendToAddress (message.address).appendToAddress (objectNumber + 1);
            return;

        case Addressing::layerAndObject:
            // With layer 2, object 7 and the piece "level/", this gives
            // "/cm/plugin/layer/2/obj/level/7", the form that classifyLayerMessage() reads back.
            writer.appendToAddress (layerPrefix).appendToAddress (layerNumber).appendToAddress ("/obj/").appendToAddress (message.address).appendToAddress (objectNumber);
            return;

        case Addressing::plain:
            writer.appendToAddress (message.address);
            return;
    }
}

OscMessageWriter OscAddressSpace::messageOf (const OutgoingMessage& message, const CPlugin& instance, int layerNumber)
{
    // Read once, so that the address and an object number argument agree within one message.
    const auto objectNumber = instance.getObjectNumber();
    OscMessageWriter osc;
    writeAddress (osc, message, objectNumber, layerNumber);

    switch (message.argument)
    {
        case Argument::position1:
            osc.addFloat32 (instance.getParameterValue (P::x))
                .addFloat32 (instance.getParameterValue (P::y))
                .addFloat32 (instance.getParameterValue (P::z));
            break;

        case Argument::position2:
            osc.addFloat32 (instance.getParameterValue (P::x2))
                .addFloat32 (instance.getParameterValue (P::y2))
                .addFloat32 (instance.getParameterValue (P::z2));
            break;

        case Argument::objectNumber:
            osc.addInt32 (objectNumber);
            break;

        case Argument::layerLevel:
            // Layer levels go out in steps of a tenth, unlike the other float values, which are
            // sent as they are held.
            osc.addFloat32 (roundLayerLevel (instance.getParameterValue (message.parameterIndex)));
            break;

        case Argument::floatValue:
            osc.addFloat32 (instance.getParameterValue (message.parameterIndex));
            break;

        case Argument::intValue:
            // Parameters are held as floats, so the value is rounded rather than cut off: 1.9999
            // is sent as 2, where a plain cast would send 1.
            osc.addInt32 (static_cast<juce::int32> (std::nearbyint (instance.getParameterValue (message.parameterIndex))));
            break;
    }

    return osc;
}

// Forms the same message as the request row of the table, but from a bare number, so that no
// instance is needed.
OscMessageWriter OscAddressSpace::requestMessage (int objectNumber)
{
    OscMessageWriter writer;
    writer.appendToAddress ("/cm/plugin/obj/request/").appendToAddress (objectNumber).addInt32 (objectNumber);
    return writer;
}

OscMessageWriter OscAddressSpace::tempoMessage (float tempo)
{
    OscMessageWriter writer;
    writer.appendToAddress (tempoAddress).addFloat32 (tempo);
    return writer;
}

float OscAddressSpace::roundLayerLevel (float level)
{
    // Scales to tenths, rounds and scales back: -3.25 becomes -32.5, then -33, and is returned as
    // -3.3.
    return static_cast<float> (std::round (level * 10.0f)) / 10.0f;
}

//==============================================================================
OscAddressSpace::IncomingRoute OscAddressSpace::classify (std::string_view address)
{
    // Starts as ignored, so the early return below needs to set nothing.
    IncomingRoute route;

    // Master addresses end in no object number, so they are tested before the check that requires
    // one. Their code stays 0, and the kind alone tells the caller what they are.
    if (matches (address, masterLevelAddress, Match::prefix))
    {
        route.kind = Kind::masterLevel;
        route.parameterIndex = P::masterLevel;
        return route;
    }

    if (matches (address, masterOnAddress, Match::prefix))
    {
        route.kind = Kind::masterOn;
        route.parameterIndex = P::masterOn;
        route.argumentIsInt = true;
        return route;
    }

    route.objectNumber = readLeadingInteger (afterLast (address, "/"));

    if (route.objectNumber <= 0)
        return route;

    // Provisional: the pattern loop confirms it, while the layer step or the last lines may turn
    // it back to ignored.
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

    // The route is passed on by value with its object number already filled in, so the layer step
    // adds the layer and the parameter to it.
    if (contains (address, layerPrefix))
        return classifyLayerMessage (address, route);

    route.kind = Kind::ignored;
    return route;
}

} // namespace cmachine
