#pragma once

#include "LoopbackPeer.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace cmachine::bench
{

/** Writes an OSC 1.0 message byte by byte, apart from the plug-in's own code,
    for the renderer's side of a benchmark. */
class OscDatagramBuilder
{
public:
    explicit OscDatagramBuilder (std::string_view address);

    OscDatagramBuilder& addFloat (float value);

    Datagram build() const;

    /** The address of a message: its text up to the first zero byte. */
    static std::string_view addressOf (const Datagram& datagram);

private:
    static void appendPadded (Datagram& bytes, std::string_view text);
    void appendWord (std::uint32_t word);

    std::string address;
    std::string typeTags { "," };
    Datagram arguments;
};

} // namespace cmachine::bench
