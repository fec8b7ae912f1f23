/*
 * Holds one reference to the host's component handler and remembers the thread that delivered it,
 * so that edits go out from that thread alone. take() replaces both, and clears both when given
 * null or an object without that interface. tellEdit() checks both first and drops the edit if
 * either does not fit.
 */
#include "core/HostComponentHandler.h"

#include "core/HostThreadCalls.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

namespace cmachine
{

HostComponentHandler::~HostComponentHandler()
{
    take (nullptr);
}

void HostComponentHandler::take (Steinberg::FUnknown* given)
{
    Steinberg::Vst::IComponentHandler* found = nullptr;

    // A successful query adds a reference, which this object owns until a later take() releases
    // it.
    if (given != nullptr && given->queryInterface (Steinberg::Vst::IComponentHandler_iid, reinterpret_cast<void**> (&found)) != Steinberg::kResultOk)
        found = nullptr;

    hostThread.store (found != nullptr ? std::this_thread::get_id() : std::thread::id {});

    if (found != nullptr)
        HostThreadCalls::noteHostThread();

    // Swapped before the release, so that the member no longer points at the old handler by then.
    // Taking the same handler twice works, as the query has already added its new reference.
    if (auto* previous = handler.exchange (found))
        previous->release();
}

bool HostComponentHandler::isHostThread() const noexcept
{
    return handler.load() != nullptr && hostThread.load() == std::this_thread::get_id();
}

void HostComponentHandler::tellEdit (const juce::AudioProcessorParameter& parameter, float normalised, bool withinGesture)
{
    auto* host = handler.load();

    if (host == nullptr || ! isHostThread())
        return;

    const auto id = vst3IdOf (parameter);

    if (withinGesture)
        host->beginEdit (id);

    host->performEdit (id, static_cast<Steinberg::Vst::ParamValue> (normalised));

    if (withinGesture)
        host->endEdit (id);
}

std::uint32_t HostComponentHandler::vst3IdOf (const juce::AudioProcessorParameter& parameter)
{
    // JUCE's wrapper hashes the parameter's ID and, for hosts that take the
    // identifier for a signed number, clears the highest bit. Hosts keep a
    // session's automation by it, so it cannot change.
    const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter);
    // A parameter without an ID of its own goes by its index as text.
    const auto text = withId != nullptr ? withId->paramID : juce::String (parameter.getParameterIndex());
    return static_cast<std::uint32_t> (text.hashCode()) & 0x7fffffffu;
}

} // namespace cmachine
