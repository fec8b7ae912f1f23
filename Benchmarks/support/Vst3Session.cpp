/*
 * Scans the bundle once for plug-in descriptions, then creates each instance from the first of
 * them. An instance is prepared before it is stored, so the list holds no unprepared ones.
 */
#include "Vst3Session.h"

namespace cmachine::bench
{

Vst3Session::Vst3Session (const juce::File& bundle)
{
    format.findAllTypesForFile (descriptions, bundle.getFullPathName());
}

bool Vst3Session::addInstance()
{
    // Holds when the scan found no plug-in in the bundle.
    if (descriptions.isEmpty())
        return false;

    juce::String error;
    auto instance = format.createInstanceFromDescription (*descriptions.getFirst(), sampleRate, blockSize, error);

    if (instance == nullptr)
        return false;

    instance->prepareToPlay (sampleRate, blockSize);
    instances.push_back (std::move (instance));
    return true;
}

} // namespace cmachine::bench
