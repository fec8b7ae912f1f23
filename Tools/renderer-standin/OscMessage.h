#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace cmachine::standin
{
/** One OSC argument: its type tag and its value. Tags that carry no data
    (T, F, N, I, [ and ]) hold no value. */
struct OscArgument
{
    // clang-format off
    using Value = std::variant<std::monostate, std::int32_t, float, std::string, std::vector<std::uint8_t>, std::int64_t, double>;

    char type = 'N';
    Value value;

    static OscArgument int32 (std::int32_t number)  { return { 'i', number }; }
    static OscArgument float32 (float number)       { return { 'f', number }; }

    bool operator== (const OscArgument& other) const { return type == other.type && value == other.value; }
    // clang-format on
};

struct OscMessage
{
    std::string address;
    std::vector<OscArgument> arguments;

    /** The type tag string without its leading comma, e.g. "fff". */
    std::string typeTags() const
    {
        std::string tags;

        for (const auto& argument : arguments)
            tags += argument.type;

        return tags;
    }

    bool operator== (const OscMessage& other) const { return address == other.address && arguments == other.arguments; }
};

/** What one datagram held: a single message, or the messages of a bundle
    (nested bundles flattened, in order). */
struct OscPacket
{
    bool isBundle = false;
    std::vector<OscMessage> messages;
};
} // namespace cmachine::standin
