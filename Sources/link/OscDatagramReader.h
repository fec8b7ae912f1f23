#pragma once

#include "link/IncomingReport.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace cmachine
{

/** Reads one datagram from the renderer as an OSC 1.0 message, without
    allocating, and drops what juce::OSCReceiver drops: datagrams shorter than
    four bytes, bundles, anything that does not start with '/', strings
    without their terminating zero or padding, unknown type tags (only i, f, s,
    b and r, the colour, are known), arguments cut short, and bytes after the last argument.
    Its one departure is stricter: an address must be plain ASCII, where JUCE
    decodes other bytes as UTF-8 and may let a damaged sequence pass as some
    other character. */
class OscDatagramReader
{
public:
    /** One argument as read: an int, a float, or something else (a string,
        a blob, a colour), whose value is not kept. */
    struct Argument
    {
        enum class Type : std::uint8_t
        {
            other,
            float32,
            int32
        };

        Type type = Type::other;
        float floatValue = 0.0f;
        std::int32_t intValue = 0;
    };

    /** A message as read, for any address space: its address (pointing into
        the datagram, which must outlive it), how many arguments it has, and
        the first of them. */
    struct Message
    {
        static constexpr int keptArguments = 3;

        std::string_view address;
        int argumentCount = 0;
        std::array<Argument, keptArguments> arguments {};
    };

    static std::optional<Message> readMessage (const std::uint8_t* data, std::size_t size) noexcept;

    /** The message read as a report from the renderer. */
    static std::optional<IncomingReport> read (const std::uint8_t* data, std::size_t size) noexcept;
};

} // namespace cmachine
