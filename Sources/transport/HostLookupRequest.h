#pragma once

#include "transport/HostLookup.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

namespace cmachine
{

/** What a look-up's thread and its owner (the HostLookup the caller holds)
    share: the name, and once the thread has looked it up, what it found. The
    last of the two to let go of it deletes it. */
struct HostLookupRequest
{
    explicit HostLookupRequest (std::string nameToLookUp) : name (std::move (nameToLookUp)) {}

    /** Runs the system's blocking look-up on the calling thread and keeps
        the first IPv4 address found. */
    void resolve();

    void release();

    HostLookup::Outcome getOutcome() const noexcept { return static_cast<HostLookup::Outcome> (state.load()); }
    std::uint32_t getAddress() const noexcept { return address; }

private:
    const std::string name;
    std::atomic<int> users { 2 };
    std::atomic<int> state { static_cast<int> (HostLookup::Outcome::pending) };
    std::uint32_t address = 0; // written before state, read after it
};

} // namespace cmachine
