#include "core/HostThreadRule.h"

namespace cmachine
{

namespace
{
bool keepsEveryChange (juce::AudioProcessor::WrapperType format) noexcept
{
    switch (format)
    {
        case juce::AudioProcessor::wrapperType_LV2:
        case juce::AudioProcessor::wrapperType_Standalone:
        case juce::AudioProcessor::wrapperType_Undefined:
            return true;

        default:
            return false;
    }
}
} // namespace

HostThreadRule::HostThreadRule (juce::AudioProcessor::WrapperType format) noexcept
    : keepsChanges (keepsEveryChange (format))
{
}

bool HostThreadRule::mayTellHostHere() const
{
    if (keepsChanges)
        return true;

    // The wrapper calls the host at once only from the message thread. A host
    // thread that became the message thread is no JUCE thread of the
    // plug-in's; the message thread the plug-in runs while no host run loop
    // is attached is one.
    return ! juce::MessageManager::existsAndIsCurrentThread() || juce::Thread::getCurrentThread() == nullptr;
}

} // namespace cmachine
