/*
 * Stands in as the VST3 SDK's update handler for as long as the module's static object lives. Each
 * call goes on to the handler that was installed before, or, without one, is completed here
 * through updateDone(). Only triggerUpdates() also tells HostThreadCalls, on the thread that made
 * the call.
 */
#include "plugin/Vst3HostCallWatch.h"

#include "core/HostThreadCalls.h"

#include <cstring>

namespace cmachine
{

namespace
{
/** What an object's change does without an update handler. */
void updateDone (Steinberg::FUnknown* object, Steinberg::int32 message)
{
    // Null for an object that is not built on the SDK's FObject; such a change has nothing to
    // complete.
    if (auto* changed = Steinberg::FObject::unknownToObject (object))
        changed->updateDone (message);
}

// The module's one watch, from its loading to its unloading.
Vst3HostCallWatch watch;
} // namespace

Vst3HostCallWatch::Vst3HostCallWatch()
    : previous (Steinberg::FObject::getUpdateHandler())
{
    Steinberg::FObject::setUpdateHandler (this);
}

Vst3HostCallWatch::~Vst3HostCallWatch()
{
    // A handler installed after this one stays in place; putting previous back would remove it.
    if (Steinberg::FObject::getUpdateHandler() == this)
        Steinberg::FObject::setUpdateHandler (previous);
}

Steinberg::tresult PLUGIN_API Vst3HostCallWatch::addDependent (Steinberg::FUnknown* object, Steinberg::IDependent* dependent)
{
    return previous != nullptr ? previous->addDependent (object, dependent) : Steinberg::kNotImplemented;
}

Steinberg::tresult PLUGIN_API Vst3HostCallWatch::removeDependent (Steinberg::FUnknown* object, Steinberg::IDependent* dependent)
{
    return previous != nullptr ? previous->removeDependent (object, dependent) : Steinberg::kNotImplemented;
}

Steinberg::tresult PLUGIN_API Vst3HostCallWatch::triggerUpdates (Steinberg::FUnknown* object, Steinberg::int32 message)
{
    if (previous != nullptr)
        previous->triggerUpdates (object, message);
    else
        updateDone (object, message);

    // A parameter of an edit controller changes here when the host sets it.
    HostThreadCalls::hostCallsHere();
    // The same result whatever previous returned, since its own is dropped above.
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API Vst3HostCallWatch::deferUpdates (Steinberg::FUnknown* object, Steinberg::int32 message)
{
    if (previous != nullptr)
        return previous->deferUpdates (object, message);

    // With no handler to queue the change, it is completed at once instead of later.
    updateDone (object, message);
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API Vst3HostCallWatch::queryInterface (const Steinberg::TUID wanted, void** object)
{
    if (std::memcmp (wanted, Steinberg::IUpdateHandler_iid, sizeof (Steinberg::TUID)) == 0
        || std::memcmp (wanted, Steinberg::FUnknown_iid, sizeof (Steinberg::TUID)) == 0)
    {
        *object = static_cast<Steinberg::IUpdateHandler*> (this);
        // No addRef() is needed for the pointer given out: the count is a constant 1.
        return Steinberg::kResultOk;
    }

    *object = nullptr;
    return Steinberg::kNoInterface;
}

} // namespace cmachine
