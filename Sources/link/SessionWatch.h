#pragma once

#include "core/ChangeCodeSet.h"
#include "link/LinkRouter.h"

#include <atomic>
#include <cstdint>
#include <unordered_map>

namespace cmachine
{

class CPlugin;

/** Counts the changes of the session that editors show of the other
    instances (SessionView), from what the controller sees anyway: the codes
    it takes in each instance's turn of the tick, the writes of a report, and
    instances that come or go.

    The object number and the track name are compared with what the watch
    saw in the instance's previous turn: their codes stay in the controller's
    slot, or come from a thread that must not do more per change (the host's
    automation on the audio thread). So a turn costs one look-up, whatever the
    instance did, and nothing runs on the audio thread.

    The controller calls everything but getRevision with its link lock held. */
class SessionWatch
{
public:
    /** The codes whose values an editor shows of the other instances. */
    static constexpr ChangeCodeSet shownCodes { ChangeCode::oscSwitch, ChangeCode::position1, ChangeCode::position2,
                                                ChangeCode::layerNumber, ChangeCode::pairOn };

    void addInstance (const CPlugin& instance);
    void forgetInstance (const CPlugin& instance);

    /** One instance's turn in the tick, with the codes taken from its board. */
    void noteTurn (const CPlugin& instance, ChangeCodeSet pending);

    /** A report's writes, once they are made. */
    void noteWrites (const ParameterWrites& writes);

    std::uint64_t getRevision() const noexcept { return revision.load (std::memory_order_acquire); }

private:
    struct Identity
    {
        int objectNumber = 0;
        int trackNameRevision = 0;

        bool operator!= (const Identity& other) const noexcept
        {
            return objectNumber != other.objectNumber || trackNameRevision != other.trackNameRevision;
        }
    };

    static Identity identityOf (const CPlugin& instance);
    void bump() noexcept { revision.fetch_add (1, std::memory_order_acq_rel); }

    std::unordered_map<const CPlugin*, Identity> identities;
    std::atomic<std::uint64_t> revision { 0 };
};

} // namespace cmachine
