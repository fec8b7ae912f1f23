#pragma once

#include "link/OscMessageWriter.h"

#include <juce_core/juce_core.h>

#include <string_view>
#include <vector>

namespace cmachine
{

class CPlugin;

/** The vocabulary of the conversation with the renderer: the addresses the
    plug-in sends and what each message carries, and how an incoming address
    is read. Addresses are compared as plain text; no OSC wildcard matching
    is applied. */
class OscAddressSpace
{
public:
    //==============================================================================
    /** How an outgoing message is addressed. */
    enum class Addressing
    {
        object,         ///< prefix followed by the object number
        pairObject,     ///< prefix followed by the object number plus one
        layerAndObject, ///< "/cm/plugin/layer/L/obj/<what>/N"
        plain           ///< the prefix alone: master, snapshot and tempo messages
    };

    /** How the argument of an outgoing message is formed from the parameter. */
    enum class Argument
    {
        // clang-format off
        floatValue,          ///< the plain value as "f"
        intValue,            ///< the value (switch or choice index) as "i"
        layerLevel,          ///< the level rounded to 0.1 dB as "f"
        position1,           ///< "x", "y", "z" as three "f"
        position2,           ///< "x2", "y2", "z2" as three "f"
        objectNumber         ///< the object number as "i"
        // clang-format on
    };

    /** One kind of outgoing message; the code makes it go out. */
    struct OutgoingMessage
    {
        int code;
        const char* address;
        Addressing addressing;
        Argument argument;
        int parameterIndex; ///< the parameter read for floatValue and intValue, else -1
    };

    /** The outgoing messages that a tick sends for pending codes, in the order of
        the tick's steps. Position 2 follows position 1; the object request (objectIdentity) is
        the tick's own step and not in this list. */
    static const std::vector<OutgoingMessage>& getOutgoingMessages();

    static juce::String formatAddress (const OutgoingMessage& message, int objectNumber, int layerNumber);

    /** Writes the message's address for the object (and layer) into the writer. */
    static void writeAddress (OscMessageWriter& writer, const OutgoingMessage& message, int objectNumber, int layerNumber);

    /** The message of this kind for the instance, with the values its
        parameters hold now. */
    static OscMessageWriter messageOf (const OutgoingMessage& message, const CPlugin& instance, int layerNumber);

    /** The object request: "/cm/plugin/obj/request/N" with N. */
    static OscMessageWriter requestMessage (int objectNumber);

    /** The tempo message with beats per minute. */
    static OscMessageWriter tempoMessage (float tempo);

    /** Halves away from zero, as the renderer shows levels with one decimal. */
    static float roundLayerLevel (float level);

    //==============================================================================
    /** What an incoming address asks for. */
    struct IncomingRoute
    {
        enum class Kind
        {
            ignored,     ///< matches no pattern, or addresses no valid object
            masterLevel, ///< to every instance, first argument as f
            masterOn,    ///< to every instance, first argument as i
            object       ///< to the instances with objectNumber
        };

        Kind kind = Kind::ignored;
        int code = 0;            ///< the change code used by the echo rules
        int parameterIndex = -1; ///< the target parameter (position: "x")
        bool argumentIsInt = false;
        int objectNumber = 0;
        int layerNumber = -1; ///< for layer messages: the layer the address names
    };

    /** Classifies an address (UTF-8) by the incoming patterns, in their order.
        The object number is the text after the last "/" read by the
        leading-integer rule; object messages for 0 or below are ignored. */
    static IncomingRoute classify (std::string_view address);

    static constexpr const char* tempoAddress = "/cm/plugin/tempo";
    static constexpr const char* masterLevelAddress = "/cm/plugin/master/level";
    static constexpr const char* masterOnAddress = "/cm/plugin/master/on";
};

} // namespace cmachine
