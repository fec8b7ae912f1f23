#include "core/ParameterGesture.h"

namespace cmachine
{

ParameterGesture::ParameterGesture (juce::AudioProcessorParameter& parameterToNotify) noexcept
    : parameter (parameterToNotify)
{
}

void ParameterGesture::noteSourceChange()
{
    const std::lock_guard<std::recursive_mutex> guard (gestureLock);

    if (userGesture)
        return;

    if (idleTicks >= idleTicksToClose)
        parameter.beginChangeGesture();

    idleTicks = 0;
    noteCounting();
}

void ParameterGesture::tick()
{
    if (! counting.load())
        return;

    const std::lock_guard<std::recursive_mutex> guard (gestureLock);

    if (userGesture || idleTicks >= idleTicksToClose)
        return;

    if (++idleTicks == idleTicksToClose)
        parameter.endChangeGesture();

    noteCounting();
}

void ParameterGesture::noteCounting()
{
    counting.store (! userGesture && idleTicks < idleTicksToClose);
}

void ParameterGesture::beginUser()
{
    const std::lock_guard<std::recursive_mutex> guard (gestureLock);

    if (userGesture)
        return;

    parameter.beginChangeGesture();
    userGesture = true;
    noteCounting();
}

void ParameterGesture::endUser()
{
    const std::lock_guard<std::recursive_mutex> guard (gestureLock);

    if (! userGesture)
        return;

    parameter.endChangeGesture();
    userGesture = false;
    // A source gesture that was open before the drag is forgotten: the host saw
    // one gesture end, which closes it on its side too.
    idleTicks = idleTicksToClose;
    noteCounting();
}

bool ParameterGesture::isUserGestureOpen() const
{
    const std::lock_guard<std::recursive_mutex> guard (gestureLock);
    return userGesture;
}

int ParameterGesture::getIdleTicks() const
{
    const std::lock_guard<std::recursive_mutex> guard (gestureLock);
    return idleTicks;
}

} // namespace cmachine
