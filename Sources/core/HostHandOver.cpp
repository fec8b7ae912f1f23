#include "core/HostHandOver.h"

#include "core/HostThreadCalls.h"
#include "core/ParameterGesture.h"
#include "core/TickActivity.h"

namespace cmachine
{

/** Marks the calling thread as the one of a turn for as long as it lives. */
class HostHandOver::HandingOver
{
public:
    explicit HandingOver (std::atomic<std::thread::id>& turnThreadToMark) noexcept
        : turnThread (turnThreadToMark)
    {
        turnThread.store (std::this_thread::get_id());
    }

    // A default id matches no running thread, so isHandingOverHere() is false again after the
    // turn.
    ~HandingOver() { turnThread.store (std::thread::id {}); }

    HandingOver (const HandingOver&) = delete;
    HandingOver& operator= (const HandingOver&) = delete;

private:
    std::atomic<std::thread::id>& turnThread;
};

HostHandOver::HostHandOver (juce::AudioProcessor::WrapperType format, juce::AudioProcessorParameter::Listener& listener) noexcept
    : rule (format), ownListener (listener)
{
}

// Only the pointer is kept, so the gesture must stay alive as long as turns can run.
void HostHandOver::add (int index, ParameterGesture& gesture) noexcept
{
    if (ParameterIndex::isValid (index))
        gestures[static_cast<std::size_t> (index)] = &gesture;
}

bool HostHandOver::mayTellHostHere() noexcept
{
    if (rule.mayTellHostHere())
        return true;

    messageThreadMayTell.store (false);
    return false;
}

void HostHandOver::hold (int index, float normalised) noexcept
{
    if (! ParameterIndex::isValid (index) || gestures[static_cast<std::size_t> (index)] == nullptr)
        return;

    ownListener.parameterValueChanged (index, normalised);
    // The index is flagged before anyWaiting; in reverse order a turn could clear anyWaiting and
    // miss this index.
    waiting[static_cast<std::size_t> (index)].store (true);
    anyWaiting.store (true);
    TickActivity::note();
}

void HostHandOver::handOverOnAudioThread() noexcept
{
    if (messageThreadMayTell.load() || ! anyWaiting.exchange (false))
        return;

    const HandingOver turn (audioTurnThread);

    for (std::size_t index = 0; index < waiting.size(); ++index)
    {
        if (waiting[index].exchange (false))
        {
            gestures[index]->tellCurrentValue();
            noteUntold (index);
        }
    }
}

void HostHandOver::noteUntold (std::size_t index) noexcept
{
    untold[index].store (true);
    anyUntold.store (true);
    HostThreadCalls::noteWaiting();
}

void HostHandOver::handOverOnMessageThread()
{
    const auto may = rule.mayTellHostHere();
    messageThreadMayTell.store (may);

    if (! may)
        return;

    // Once the message thread is the host's (an editor attached to the host's
    // run loop), every change reaches the host at once; what reached it only
    // from the audio thread before is not touched again, so that opening an
    // editor records nothing by itself.
    if (anyUntold.exchange (false))
        for (auto& flag : untold)
            flag.store (false);

    if (! anyWaiting.exchange (false))
        return;

    const HandingOver turn (messageTurnThread);
    handOverEach ([] (ParameterGesture& gesture) { gesture.tellCurrentValueWithinGesture(); });
}

void HostHandOver::handOverOnHostThread (HostComponentHandler& host)
{
    // A call of the host's from within this turn (the host calls the plug-in
    // back as it takes an edit) finds the turn here and leaves it alone.
    if (isHandingOverHere())
        return;

    const auto waited = anyWaiting.exchange (false);
    const auto wasUntold = anyUntold.exchange (false);

    if (! waited && ! wasUntold)
        return;

    const HandingOver turn (hostTurnThread);
    handOverEach ([&host] (ParameterGesture& gesture) { gesture.tellCurrentValueAsHostEdit (host); });
}

template <typename Tell>
void HostHandOver::handOverEach (Tell&& tell)
{
    for (std::size_t index = 0; index < waiting.size(); ++index)
    {
        const auto waited = waiting[index].exchange (false);
        const auto wasUntold = untold[index].exchange (false);

        if (waited || wasUntold)
            tell (*gestures[index]);
    }
}

bool HostHandOver::isHandingOverHere() const noexcept
{
    const auto self = std::this_thread::get_id();
    return audioTurnThread.load() == self || messageTurnThread.load() == self || hostTurnThread.load() == self;
}

} // namespace cmachine
