#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace Steinberg
{
class FUnknown;

namespace Vst
{
class IComponentHandler;
} // namespace Vst
} // namespace Steinberg

namespace cmachine
{

/** The component handler that a VST3 host gives an instance's edit
    controller, through which the instance tells the host of a change as an
    edit of the host's own, and the host's UI thread: the one thread on which
    VST3 lets a plug-in call the handler.

    JUCE's wrapper passes the handler on (juce::VST3ClientExtensions) as the
    host connects the edit controller, which a VST3 host does on its UI
    thread; that thread is taken for the host's. Nothing here calls the host
    on any other.
*/
class HostComponentHandler
{
public:
    HostComponentHandler() = default;
    ~HostComponentHandler();

    /** Takes the host's handler, or lets it go for none; on the host's UI
        thread, as the wrapper calls it. */
    void take (Steinberg::FUnknown* handler);

    /** True on the host's UI thread while the host has given a handler. */
    bool isHostThread() const noexcept;

    /** Tells the host that the parameter now has this value, as an edit:
        within a gesture of its own when asked, so that a host that records
        only touched parameters records it. On the host's UI thread only. */
    void tellEdit (const juce::AudioProcessorParameter& parameter, float normalised, bool withinGesture);

    /** The identifier by which a VST3 host knows the parameter: JUCE's
        wrapper derives it from the parameter's ID. */
    static std::uint32_t vst3IdOf (const juce::AudioProcessorParameter& parameter);

    HostComponentHandler (const HostComponentHandler&) = delete;
    HostComponentHandler& operator= (const HostComponentHandler&) = delete;

private:
    std::atomic<Steinberg::Vst::IComponentHandler*> handler { nullptr };
    std::atomic<std::thread::id> hostThread { std::thread::id {} };
};

} // namespace cmachine
