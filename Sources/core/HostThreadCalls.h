#pragma once

namespace cmachine
{

/** The process's instances that wait for the host to call the plug-in on a
    thread of the host's own, to tell the host there what they could tell it
    nowhere else.

    A VST3 host on Linux whose editors are all closed lends the plug-in no
    thread of its own; the host's calls are the only moments the plug-in runs
    on one. The format's wrapper reports each call that may be one (VST3: the
    host setting a value in an edit controller, as a JUCE host does with
    every output parameter change), and each instance waiting takes its turn
    when the call comes on its host's UI thread.

    Process-wide. Noting that something waits is one atomic store, so the
    audio thread may note it. VST3 hosts have one UI thread: the one that gave
    an instance its component handler last is taken for it.
*/
class HostThreadCalls
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The host calls the plug-in on the calling thread, which may or may
            not be the listener's host's UI thread; with the list's lock held. */
        virtual void hostCallsHere() = 0;
    };

    /** Adds and removes an instance; removing waits for a turn in progress. */
    static void add (Listener& listener);
    static void remove (Listener& listener);

    /** Something waits for a call of the host. */
    static void noteWaiting() noexcept;

    /** The calling thread is a host's UI thread. */
    static void noteHostThread() noexcept;

    /** The host calls the plug-in on this thread: every listener's turn, if
        something waits and the thread is a host's UI thread. On any other
        thread (a host may set values from its audio thread too) it returns
        at once, taking no lock. */
    static void hostCallsHere();
};

} // namespace cmachine
