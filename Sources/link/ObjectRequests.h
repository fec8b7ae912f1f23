#pragma once

#include <map>

namespace cmachine
{

class CPlugin;

/** What the renderer's link asked of the renderer for each instance: the
    object number it last requested, and the request it sends once more after
    about 2.3 s, which covers an instance whose number was given at
    registration, when no request code reached the controller's slot. The
    repeat counts as done once it went out with the link's receiver bound, so
    that the renderer's answer can arrive. A restored instance asks once more.

    Guarded by the controller's link lock. */
class ObjectRequests
{
public:
    void add (const CPlugin& instance);
    void forget (const CPlugin& instance);

    /** The instance was restored from a saved state: it asks again. */
    void askAgain (const CPlugin& instance);

    /** Whether a request is still to repeat: its instance needs its turn in
        every tick until then. */
    bool anyToRepeat() const noexcept { return unconfirmed > 0; }

    /** What one instance's turn asked for. */
    struct Turn
    {
        bool askedForNewNumber = false; ///< the object number changed, and was asked for
        bool newNumberSent = false;     ///< that request reached the socket
    };

    /** One instance's turn in the tick: send (number) sends a request for
        the number and says whether it reached the socket. A new number is
        asked for when its code waits (numberChanged); the repeat goes out
        when it is due. */
    template <typename Send>
    Turn take (const CPlugin& instance, int objectNumber, bool numberChanged, bool receiverBound, Send&& send)
    {
        Turn turn;
        const auto found = requests.find (&instance);

        if (found == requests.end())
            return turn;

        auto& request = found->second;

        if (numberChanged && objectNumber != request.requestedNumber)
        {
            turn.askedForNewNumber = true;
            turn.newNumberSent = send (objectNumber);
            request.requestedNumber = objectNumber;
        }

        if (! request.confirmed && request.ticks > repeatedRequestTicks)
        {
            send (objectNumber);

            if (receiverBound)
            {
                request.confirmed = true;
                --unconfirmed;
            }
        }

        ++request.ticks;
        return turn;
    }

    static constexpr int repeatedRequestTicks = 45;

private:
    struct Request
    {
        int requestedNumber = -1;
        bool confirmed = false; ///< the repeated request went out with the receiver bound
        int ticks = 0;
    };

    std::map<const CPlugin*, Request> requests;
    int unconfirmed = 0;
};

} // namespace cmachine
