/*
 * Translates between OSC messages and the stored values of the objects and the renderer as a
 * whole. Tables pair an address with a member, and both directions use them: apply() looks up an
 * address to store a value, and stateMessages() walks the object and layer tables to send the
 * values back. A message has to pass the address, number range and type checks before anything is
 * written, so an ignored one leaves the state unchanged. Objects are written through use(), which
 * also marks them as in use.
 */
#include "RendererState.h"

#include <cctype>
#include <string_view>

namespace cmachine::standin
{
namespace
{
/** One value that travels as a single argument: a float or an int member. */
template <typename State>
struct ValueAddress
{
    // Exactly one of the two member pointers is set and the other is null. The set one decides the
    // type tag, the store and the read.
    const char* address;
    float State::*floatValue;
    int State::*intValue;

    std::string types() const { return floatValue != nullptr ? "f" : "i"; }

    void store (State& state, const OscArgument& argument) const
    {
        // std::get throws when the argument holds another type, so callers compare the message's
        // type tags with types() before they store.
        if (floatValue != nullptr)
            state.*floatValue = std::get<float> (argument.value);
        else
            state.*intValue = std::get<std::int32_t> (argument.value);
    }

    OscArgument read (const State& state) const
    {
        return floatValue != nullptr ? OscArgument::float32 (state.*floatValue) : OscArgument::int32 (state.*intValue);
    }
};

using ObjectAddress = ValueAddress<ObjectState>;
using GlobalAddress = ValueAddress<GlobalState>;

// The prefixes end in a slash because the object number follows directly. These two are handled
// apart from the table: a position has three floats, and a request stores no value.
constexpr const char* positionPrefix = "/cm/plugin/obj/pos/xyz/";
constexpr const char* requestPrefix = "/cm/plugin/obj/request/";
constexpr const char* layerPrefix = "/cm/plugin/layer/";
constexpr const char* tempoAddress = "/cm/plugin/tempo";
constexpr int firstLayer = 1;
constexpr int lastLayer = 12;

// Followed by the object number; in the order a state report lists them.
const ObjectAddress objectAddresses[] {
    // clang-format off
    { "/cm/plugin/obj/render/width/", &ObjectState::width, nullptr },
    { "/cm/plugin/obj/render/mode/", nullptr, &ObjectState::renderMode },
    { "/cm/plugin/rev/obj/level/", &ObjectState::reverbLevel, nullptr },
    { "/cm/plugin/rev/obj/on/", nullptr, &ObjectState::reverbOn },
    { "/cm/plugin/obj/curve/pos/", &ObjectState::curvePosition, nullptr },
    { "/cm/plugin/obj/space/", nullptr, &ObjectState::space },
    { "/cm/plugin/obj/pair/on/", nullptr, &ObjectState::pairOn },
    { "/cm/plugin/obj/pair/spread/", &ObjectState::spread, nullptr },
    // clang-format on
};

// After "/cm/plugin/layer/<layer>/obj/", followed by the object number.
const ObjectAddress layerAddresses[] {
    // clang-format off
    { "level/", &ObjectState::layerLevel, nullptr },
    { "on/", nullptr, &ObjectState::layerOn },
    // clang-format on
};

// Complete addresses without a number, compared as a whole.
const GlobalAddress globalAddresses[] {
    // clang-format off
    { "/cm/plugin/master/level", &GlobalState::masterLevel, nullptr },
    { "/cm/plugin/master/on", nullptr, &GlobalState::masterOn },
    { "/cm/plugin/snapshot/num", &GlobalState::snapshotNumber, nullptr },
    { "/cm/plugin/snapshot/rewrite", nullptr, &GlobalState::snapshotRewrite },
    // clang-format on
};

/** Plain decimal digits only, short enough not to overflow. */
std::optional<int> decimalNumber (std::string_view text)
{
    // Nine digits give at most 999999999, which fits a 32-bit int, so the sum below cannot
    // overflow.
    if (text.empty() || text.size() > 9)
        return std::nullopt;

    int number = 0;

    for (const auto character : text)
    {
        // The cast matters: std::isdigit has undefined behaviour for negative values, which a char
        // above 127 can have.
        if (std::isdigit (static_cast<unsigned char> (character)) == 0)
            return std::nullopt;

        number = number * 10 + (character - '0');
    }

    return number;
}

// A text shorter than the prefix yields a shorter piece and compares unequal, so no length check
// is needed.
bool startsWith (std::string_view text, std::string_view prefix) { return text.substr (0, prefix.size()) == prefix; }

Applied ignored (std::string reason) { return { Applied::Kind::ignored, 0, std::move (reason) }; }

// The comma is the one OSC puts before type tags, so a position message with wrong arguments is
// answered with "expects ,fff".
Applied wrongTypes (const std::string& expected) { return ignored ("expects ," + expected); }

Applied outsideObjects (int number)
{
    return ignored ("object " + std::to_string (number) + " is outside " + std::to_string (RendererState::firstObject) + ".."
                    + std::to_string (RendererState::lastObject));
}

// Layer 2, "level/" and object 7 give "/cm/plugin/layer/2/obj/level/7". Reading and reporting both
// use this, so the two forms cannot drift apart.
std::string layerAddress (int layer, const ObjectAddress& value, int objectNumber)
{
    return layerPrefix + std::to_string (layer) + "/obj/" + value.address + std::to_string (objectNumber);
}
} // namespace

Applied RendererState::apply (const OscMessage& message)
{
    // Routes by prefix only. Whatever matches neither group goes to the global values, which
    // ignore addresses they do not know.
    if (startsWith (message.address, "/cm/plugin/obj/") || startsWith (message.address, "/cm/plugin/rev/obj/"))
        return applyObjectMessage (message);

    if (startsWith (message.address, layerPrefix))
        return applyLayerMessage (message);

    return applyGlobalMessage (message);
}

Applied RendererState::applyObjectMessage (const OscMessage& message)
{
    const std::string_view address (message.address);
    // A slash is certain to be found, since apply() has checked the prefix.
    // "/cm/plugin/rev/obj/level/12" splits into "/cm/plugin/rev/obj/level/" and 12.
    const auto slash = address.rfind ('/');
    const auto prefix = address.substr (0, slash + 1);
    const auto number = decimalNumber (address.substr (slash + 1));

    const ObjectAddress* value = nullptr;

    for (const auto& candidate : objectAddresses)
        if (prefix == candidate.address)
            value = &candidate;

    // Also settles whether the address is known: an empty text means that no table entry and
    // neither special prefix matched.
    const auto types = prefix == positionPrefix ? std::string ("fff")
        : prefix == requestPrefix               ? std::string ("i")
        : value != nullptr                      ? value->types()
                                                : std::string();

    if (types.empty() || ! number)
        return ignored ("not a renderer address");

    if (! isObjectNumber (*number))
        return outsideObjects (*number);

    // Guards the std::get calls and the argument access below, as matching tags mean the right
    // count and types.
    if (message.typeTags() != types)
        return wrongTypes (types);

    // Reached only after all checks. A request marks the object as in use too, although it stores
    // nothing.
    auto& object = use (*number);

    if (prefix == requestPrefix)
        return { Applied::Kind::request, *number, {} };

    // No table entry is left to mean a position here, because requests have returned already; its
    // three floats fill the axes in order.
    if (value != nullptr)
        value->store (object, message.arguments.front());
    else
        for (std::size_t axis = 0; axis < object.position.size(); ++axis)
            object.position[axis] = std::get<float> (message.arguments[axis].value);

    return { Applied::Kind::objectValue, *number, {} };
}

Applied RendererState::applyLayerMessage (const OscMessage& message)
{
    const std::string_view address (message.address);
    const auto afterPrefix = address.substr (std::string_view (layerPrefix).size());
    const auto layerEnd = afterPrefix.find ('/');
    // Without a further slash the whole rest is taken as the layer number; such an address then
    // fails the comparison below.
    const auto layer = decimalNumber (afterPrefix.substr (0, layerEnd));
    const auto slash = address.rfind ('/');
    const auto number = decimalNumber (address.substr (slash + 1));

    for (const auto& value : layerAddresses)
    {
        // The address is rebuilt from the parsed numbers and compared as a whole, which checks all
        // the text in between. "/cm/plugin/layer/3/obj/on/12" matches with layer 3 and object 12;
        // layer "03" does not, as it is rebuilt as "3".
        if (! layer || ! number || address != layerAddress (*layer, value, *number))
            continue;

        if (*layer < firstLayer || *layer > lastLayer)
            return ignored ("layer " + std::to_string (*layer) + " is outside " + std::to_string (firstLayer) + ".."
                            + std::to_string (lastLayer));

        if (! isObjectNumber (*number))
            return outsideObjects (*number);

        if (message.typeTags() != value.types())
            return wrongTypes (value.types());

        auto& object = use (*number);
        // An object has one layer with one level and switch. A message for layer 5 moves the
        // object there, and a value it does not carry is kept from the former layer.
        object.layer = *layer;
        value.store (object, message.arguments.front());
        return { Applied::Kind::objectValue, *number, {} };
    }

    return ignored ("not a renderer address");
}

Applied RendererState::applyGlobalMessage (const OscMessage& message)
{
    // Handled apart from the table because the tempo is optional: it has no value until a first
    // message sets it.
    if (message.address == tempoAddress)
    {
        if (message.typeTags() != "f")
            return wrongTypes ("f");

        globalValues.tempo = std::get<float> (message.arguments.front().value);
        return { Applied::Kind::globalValue, 0, {} };
    }

    for (const auto& value : globalAddresses)
    {
        if (message.address != value.address)
            continue;

        if (message.typeTags() != value.types())
            return wrongTypes (value.types());

        value.store (globalValues, message.arguments.front());
        return { Applied::Kind::globalValue, 0, {} };
    }

    return ignored ("not a renderer address");
}

std::vector<OscMessage> RendererState::stateMessages (int objectNumber) const
{
    const auto& state = object (objectNumber);
    // The order is position, layer values, then the object table in its own order. Reading does
    // not mark the object as in use.
    std::vector<OscMessage> messages { positionMessage (objectNumber) };

    for (const auto& value : layerAddresses)
        messages.push_back ({ layerAddress (state.layer, value, objectNumber), { value.read (state) } });

    for (const auto& value : objectAddresses)
        messages.push_back ({ value.address + std::to_string (objectNumber), { value.read (state) } });

    // A paired instance shows its partner, the next object, as its second position.
    if (state.pairOn != 0 && isObjectNumber (objectNumber + 1))
        messages.push_back (positionMessage (objectNumber + 1));

    return messages;
}

OscMessage RendererState::positionMessage (int objectNumber) const
{
    const auto& position = object (objectNumber).position;
    return { positionPrefix + std::to_string (objectNumber),
             { OscArgument::float32 (position[0]), OscArgument::float32 (position[1]), OscArgument::float32 (position[2]) } };
}

void RendererState::setHorizontalPosition (int objectNumber, float x, float y)
{
    // The number is not checked beforehand; one outside 1 to 128 ends in the exception that at()
    // throws.
    auto& state = use (objectNumber);
    state.position[0] = x;
    state.position[1] = y;
}

const ObjectState& RendererState::object (int objectNumber) const
{
    // Object 1 sits at index 0. For number 0 the index -1 turns into a huge unsigned value, so
    // at() throws std::out_of_range instead of reading before the array.
    return objects.at (static_cast<std::size_t> (objectNumber - firstObject));
}

ObjectState& RendererState::use (int objectNumber)
{
    auto& state = objects.at (static_cast<std::size_t> (objectNumber - firstObject));
    state.inUse = true;
    return state;
}
} // namespace cmachine::standin
