/*
 * Holds back parameter changes made where the host may not be told, and passes them on in a later
 * turn on the audio or the message thread. hold() gives the value to the own listener at once and
 * flags the index; a turn then tells each flagged gesture's current value, so several holds before
 * one turn merge. messageThreadMayTell picks the thread: while it is true, audio turns do nothing.
 */
#include "core/HostHandOver.h"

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
    // The flag is tested first, so an audio turn that stands back leaves anyWaiting set for the
    // message thread.
    if (messageThreadMayTell.load() || ! anyWaiting.exchange (false))
        return;

    const HandingOver turn (audioTurnThread);
    handOverEach ([] (ParameterGesture& gesture) { gesture.tellCurrentValue(); });
}

void HostHandOver::handOverOnMessageThread()
{
    const auto may = rule.mayTellHostHere();
    // Stored even when the answer is no, since that is what lets the audio thread take over.
    messageThreadMayTell.store (may);

    if (! may || ! anyWaiting.exchange (false))
        return;

    const HandingOver turn (messageTurnThread);
    handOverEach ([] (ParameterGesture& gesture) { gesture.tellCurrentValueWithinGesture(); });
}

void HostHandOver::handOverEach (void (*tell) (ParameterGesture&))
{
    for (std::size_t index = 0; index < waiting.size(); ++index)
        if (waiting[index].exchange (false))
            tell (*gestures[index]);
}

bool HostHandOver::isHandingOverHere() const noexcept
{
    const auto self = std::this_thread::get_id();
    // Each thread has its own mark, so overlapping turns do not erase each other's.
    return audioTurnThread.load() == self || messageTurnThread.load() == self;
}

} // namespace cmachine
