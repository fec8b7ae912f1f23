#pragma once

#include "OscMessage.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace cmachine::standin
{
/** OSC 1.0 over UDP, as the renderer's side of the link sees it.

    Decoding accepts every standard type tag, so that any sender's messages
    can be shown, and bundles. Encoding covers what a renderer sends: int32
    and float32 arguments. */
class OscCodec
{
public:
    /** The packet in one datagram; nothing when the bytes are not OSC. */
    static std::optional<OscPacket> decode (const std::uint8_t* data, std::size_t size);

    /** One message in one datagram. Throws std::invalid_argument for an
        argument other than int32 or float32. */
    static std::vector<std::uint8_t> encode (const OscMessage& message);
};
} // namespace cmachine::standin
