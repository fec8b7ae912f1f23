#pragma once

#include <base/source/fobject.h>
#include <pluginterfaces/base/iupdatehandler.h>

namespace cmachine
{

/** Hears the host set a value in an edit controller of the VST3 module, on
    whatever thread the host calls it, and reports each such call to the
    instances that wait for one (HostThreadCalls).

    JUCE's wrapper tells nothing of its own of these calls: its parameters
    only report the change to the VST3 SDK's update handler, as every object
    of the SDK does, and JUCE installs none. This is one, for the module's
    whole life, that otherwise does what the SDK does without one (or what
    the handler installed before it does), so that no object of the module
    behaves otherwise.

    Built into the VST3 module only: the other formats carry no VST3 SDK.
*/
class Vst3HostCallWatch final : public Steinberg::IUpdateHandler
{
public:
    Vst3HostCallWatch();
    ~Vst3HostCallWatch();

    Steinberg::tresult PLUGIN_API addDependent (Steinberg::FUnknown* object, Steinberg::IDependent* dependent) override;
    Steinberg::tresult PLUGIN_API removeDependent (Steinberg::FUnknown* object, Steinberg::IDependent* dependent) override;
    Steinberg::tresult PLUGIN_API triggerUpdates (Steinberg::FUnknown* object, Steinberg::int32 message) override;
    Steinberg::tresult PLUGIN_API deferUpdates (Steinberg::FUnknown* object, Steinberg::int32 message) override;

    // A static object of the module's: no reference counting.
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID wanted, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Vst3HostCallWatch (const Vst3HostCallWatch&) = delete;
    Vst3HostCallWatch& operator= (const Vst3HostCallWatch&) = delete;

private:
    Steinberg::IUpdateHandler* const previous;
};

} // namespace cmachine
