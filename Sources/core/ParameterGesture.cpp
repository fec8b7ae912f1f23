#include "core/ParameterGesture.h"

#include "core/HostComponentHandler.h"
#include "core/HostHandOver.h"
#include "core/TickActivity.h"

namespace cmachine
{

ParameterGesture::ParameterGesture (juce::AudioProcessorParameter& parameterToNotify) noexcept
    : parameter (parameterToNotify)
{
}

bool ParameterGesture::mayTellHostHere() const
{
    return hostHandOver == nullptr || hostHandOver->mayTellHostHere();
}

void ParameterGesture::beginHostGesture()
{
    if (! mayTellHostHere())
        return;

    parameter.beginChangeGesture();
    hostGestureOpen = true;
}

void ParameterGesture::endHostGesture()
{
    if (! hostGestureOpen)
        return;

    // Where the host cannot be told, the end is dropped, as the format's
    // wrapper would drop it.
    hostGestureOpen = false;

    if (mayTellHostHere())
        parameter.endChangeGesture();
}

void ParameterGesture::noteSourceChange()
{
    const std::lock_guard<std::recursive_mutex> guard (gestureLock);

    if (userGesture)
        return;

    if (idleTicks >= idleTicksToClose)
        beginHostGesture();

    // Restarts the count for the whole burst: a change, five ticks and another change leave nine
    // more ticks until the gesture closes.
    idleTicks = 0;
    noteCounting();
}

void ParameterGesture::applySourceChange (float normalised)
{
    noteSourceChange();
    parameter.setValue (normalised);
    tellValue (normalised);
}

void ParameterGesture::tellValue (float normalised)
{
    // Without a hand-over mayTellHostHere is true, so the other branch never meets a null pointer.
    if (mayTellHostHere())
        parameter.sendValueChangedMessageToListeners (normalised);
    else
        hostHandOver->hold (parameter.getParameterIndex(), normalised);
}

void ParameterGesture::applyAudioThreadChange (float normalised) noexcept
{
    // Set before the hold, because the hand-over tells the value that the parameter has at its
    // turn.
    parameter.setValue (normalised);

    if (hostHandOver != nullptr)
        hostHandOver->hold (parameter.getParameterIndex(), normalised);
}

void ParameterGesture::tellCurrentValue()
{
    parameter.sendValueChangedMessageToListeners (parameter.getValue());
}

void ParameterGesture::tellCurrentValueWithinGesture()
{
    // The lock is recursive because noteSourceChange takes it again.
    const std::lock_guard<std::recursive_mutex> guard (gestureLock);
    noteSourceChange();
    tellCurrentValue();
}

void ParameterGesture::tellCurrentValueAsHostEdit (HostComponentHandler& host)
{
    // The host hears no end later: no later call of its own may come to carry
    // it, so a gesture it hears opens and closes around the value.
    const std::lock_guard<std::recursive_mutex> guard (gestureLock);
    host.tellEdit (parameter, parameter.getValue(), counting.load());
}

void ParameterGesture::tick()
{
    // A gesture that opens just after this check misses one tick and only closes that much later.
    if (! counting.load())
        return;

    const std::lock_guard<std::recursive_mutex> guard (gestureLock);

    if (userGesture || idleTicks >= idleTicksToClose)
        return;

    // Equality holds once per gesture, as the check above returns when the count has reached nine.
    if (++idleTicks == idleTicksToClose)
        endHostGesture();

    noteCounting();
}

void ParameterGesture::noteCounting()
{
    const auto nowCounting = ! userGesture && idleTicks < idleTicksToClose;

    const auto wasCounting = counting.exchange (nowCounting);

    // A gesture that starts counting needs every tick until it closes.
    if (nowCounting && ! wasCounting)
        TickActivity::note();
}

void ParameterGesture::beginUser()
{
    const std::lock_guard<std::recursive_mutex> guard (gestureLock);

    if (userGesture)
        return;

    beginHostGesture();
    userGesture = true;
    noteCounting();
}

void ParameterGesture::endUser()
{
    const std::lock_guard<std::recursive_mutex> guard (gestureLock);

    if (! userGesture)
        return;

    endHostGesture();
    userGesture = false;
    // A source gesture that was open before the drag is forgotten: the host saw
    // one gesture end, which closes it on its side too.
    idleTicks = idleTicksToClose;
    noteCounting();
}

void ParameterGesture::endSource()
{
    const std::lock_guard<std::recursive_mutex> guard (gestureLock);

    if (userGesture || idleTicks >= idleTicksToClose)
        return;

    idleTicks = idleTicksToClose;
    endHostGesture();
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
