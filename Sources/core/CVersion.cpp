/*
 * Packs a version into one word, major part above minor, either from a ready number or from a text
 * split at its dots.
 */
#include "core/CVersion.h"

#include "core/LeadingInteger.h"

namespace cmachine
{

namespace
{
std::uint32_t lowSixteenBits (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    // The mask keeps a part inside its own half: a part read as 65537 becomes 1.
    return static_cast<std::uint32_t> (readLeadingInteger (utf8)) & 0xffffu;
}
} // namespace

CVersion::CVersion (int wordToUse) noexcept
    : word (static_cast<std::uint32_t> (wordToUse))
{
}

CVersion::CVersion (const juce::String& versionText)
{
    if (versionText.isEmpty())
        return;

    const auto major = lowSixteenBits (versionText.upToFirstOccurrenceOf (".", false, false));
    const auto afterFirstDot = versionText.contains (".") ? versionText.fromFirstOccurrenceOf (".", false, false)
                                                          : juce::String();
    const auto minor = lowSixteenBits (afterFirstDot.upToFirstOccurrenceOf (".", false, false));

    // "2.5.1" gives major 2 and minor 5, so 0x00020005.
    word = (major << 16) | minor;
}

} // namespace cmachine
