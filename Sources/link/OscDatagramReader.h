#pragma once

#include "link/IncomingReport.h"

#include <cstddef>
#include <cstdint>
#include <optional>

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
    static std::optional<IncomingReport> read (const std::uint8_t* data, std::size_t size) noexcept;
};

} // namespace cmachine
