#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace cmachine
{

/** What an instance saves in the host's project beyond its parameter values:
    the renderer address and the object's identity towards the renderer.

    The record is little-endian: a 32-bit version word, the address as UTF-8
    with a terminating zero byte (SavedAddress), then four 32-bit integers
    (object number, OSC switch, layer number, coordinate index). It has no
    magic number, length or checksum; short data reads as zeros and an empty
    address, and so does data that ends inside the address.
*/
struct StateRecord
{
    std::uint32_t versionWord = 0;
    juce::String rendererAddress;
    int objectNumber = 0;
    int oscSwitch = 0;
    int layerNumber = 0;
    int coordinateIndex = 0;

    /** Where the record read ends in the data, which is where the extensions
        that follow it start (StateExtensions); none when the data ends inside
        the record. Not saved. */
    std::optional<std::size_t> end;

    /** Appends the record to whatever the block holds and trims the block to its end. */
    void appendTo (juce::MemoryBlock& destination) const;

    /** Reads a record from the bytes, which are not copied. Never fails. */
    static StateRecord read (const void* data, std::size_t sizeInBytes);

    /** The version text compiled into the processor, whose word heads every record. */
    static const char* processorVersionText() noexcept;
};

} // namespace cmachine
