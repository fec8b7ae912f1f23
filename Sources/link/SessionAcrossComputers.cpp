/*
 * Carries the session both ways once a tick: the driven objects go out through the announcer to
 * discovery, and discovery's table comes back to the session as records.
 */
#include "link/SessionAcrossComputers.h"

#include "link/SessionRecords.h"

#include <ctime>

namespace cmachine
{

SessionAcrossComputers::SessionAcrossComputers (SessionEngine& sessionToUse, RendererDiscovery& discoveryToUse)
    : session (sessionToUse),
      discovery (discoveryToUse)
{
}

void SessionAcrossComputers::tick()
{
    announce();
    passOnHeard();
}

void SessionAcrossComputers::announce()
{
    const auto speaking = session.speaksForComputer();

    // The session's revision moves with every change an editor shows; the
    // objects driven are read again only then.
    if (speaking && session.getRevision() != drivenRevision)
    {
        // The revision is noted before the read, so a change during the read is picked up on the
        // next tick.
        drivenRevision = session.getRevision();
        driven = session.readDrivenObjects();
    }

    const auto wallSeconds = static_cast<std::uint32_t> (std::time (nullptr));

    // Asked even while not speaking, so that the announcer sees the pause and announces at once
    // when speaking resumes.
    if (const auto announcement = announcer.due (speaking, driven, SessionAnnouncer::Clock::now(), wallSeconds))
        discovery.announceSession (*announcement);
}

void SessionAcrossComputers::passOnHeard()
{
    if (! session.speaksForComputer() || ++ticksSinceHeard < heardTicks)
        return;

    ticksSinceHeard = 0;
    auto now = SessionRecords::recordsOf (discovery.getOtherComputers());

    if (now == heard)
        return;

    heard = now;
    session.setOtherComputers (std::move (now));
}

} // namespace cmachine
