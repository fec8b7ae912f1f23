#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace cmachine
{

/** A host address as a saved state holds it, in the state record and in every
    extension that names one: UTF-8 text of at most longestAddress bytes, the
    longest host name there is, ended by a zero byte within the field that
    holds it.

    The address is the whole process's, so whatever a restore takes goes into
    every instance's next save. Reading and writing hold to the same rule: the
    reader takes nothing that the writer could not write back as it was, and
    the writer never writes what the reader would not take.
*/
class SavedAddress
{
public:
    static constexpr std::size_t longestAddress = 253;

    /** What a field holds. */
    struct Field
    {
        /** Empty when the field holds no address a host could have: text that
            is not UTF-8 in its shortest form, or longer than any host name. */
        juce::String address;

        /** The field's bytes up to and with its zero byte; none when the field
            has no zero byte, and then it holds no address either. */
        std::optional<std::size_t> size;
    };

    /** Reads the field that starts at bytes and ends at the latest where the
        data or the field does. Never reads beyond size bytes. */
    static Field read (const std::uint8_t* bytes, std::size_t size);

    /** Whether the text can be saved as it is and read back the same. */
    static bool canHold (const juce::String& address);

    /** Writes the address and its zero byte, or the zero byte alone (no
        address) for text that cannot be saved. */
    static void write (juce::OutputStream& output, const juce::String& address);
};

} // namespace cmachine
