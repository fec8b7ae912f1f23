#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace cmachine
{

/** A version word: major in the high 16 bits, minor in the low 16 bits. */
class CVersion
{
public:
    explicit CVersion (int word) noexcept;

    /** Reads "major.minor[.anything]"; each part by the leading-integer rule,
        modulo 65536. An empty text gives word 0. */
    explicit CVersion (const juce::String& versionText);

    virtual ~CVersion() = default;

    std::uint32_t getWord() const noexcept { return word; }
    std::uint16_t getMajor() const noexcept { return static_cast<std::uint16_t> (word >> 16); }
    std::uint16_t getMinor() const noexcept { return static_cast<std::uint16_t> (word & 0xffffu); }

private:
    std::uint32_t word = 0;
};

} // namespace cmachine
