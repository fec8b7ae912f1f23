#pragma once

#include "link/IncomingReport.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace cmachine
{

/** Reads one datagram as an OSC 1.0 message, without allocating, and drops
    datagrams shorter than four bytes, bundles, anything that does not start
    with '/', strings without their terminating zero or padding, unknown type
    tags, arguments cut short, and bytes after the last argument.

    The renderer's reports are read as juce::OSCReceiver reads them (the
    renderer's dialect): only i, f, s, b and r, the colour, are known type
    tags. ADM-OSC senders are read by the standard (the OSC 1.0 dialect): every
    type tag of OSC 1.0 is known, and doubles are read as numbers too. Either
    way an address must be plain ASCII, where JUCE decodes other bytes as
    UTF-8 and may let a damaged sequence pass as some other character. */
class OscDatagramReader
{
public:
    /** The type tags a reader knows. */
    enum class Dialect : std::uint8_t
    {
        renderer, ///< JUCE's: i, f, s, b, r
        osc10     ///< every tag of OSC 1.0, with doubles read as numbers
    };

    /** One argument as read: an int, a float, a double (in the OSC 1.0
        dialect only), a string, or something else (a blob, a colour); the
        value of a string and of the others is not kept. */
    struct Argument
    {
        enum class Type : std::uint8_t
        {
            other,
            float32,
            int32,
            float64,
            string
        };

        Type type = Type::other;
        float floatValue = 0.0f;
        std::int32_t intValue = 0;
        double doubleValue = 0.0;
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

    static std::optional<Message> readMessage (const std::uint8_t* data, std::size_t size, Dialect dialect = Dialect::renderer) noexcept;

    /** The message read as a report from the renderer. */
    static std::optional<IncomingReport> read (const std::uint8_t* data, std::size_t size) noexcept;
};

} // namespace cmachine
