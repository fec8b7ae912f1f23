#pragma once

#include "discovery/SessionAnnouncement.h"

#include <cstdint>
#include <initializer_list>

namespace cmachine::testing
{
/** A session at this revision that drives these object numbers. */
inline SessionAnnouncement driving (std::uint32_t revision, std::initializer_list<int> objects)
{
    SessionAnnouncement session;
    session.revision = revision;

    for (const auto object : objects)
        session.setDriven (object, true);

    return session;
}
} // namespace cmachine::testing
