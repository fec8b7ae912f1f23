#pragma once

#include "discovery/SocketAddress.h"
#include "transport/HostLookup.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace cmachine
{

/** Turns a target's text, an IPv4 address or a host name, and its port into
    the socket address its datagrams go to, and never makes its caller wait
    on the network.

    An address is ready at once. A host name is looked up in the background
    (HostLookup), and what the name server said is kept, a failure as well as
    an address: a name found is used for refreshAfter and then looked up again
    while its address stays in use; a name that was not found is tried again
    after retryAfter, and meanwhile what is sent to it is dropped at once
    rather than waiting for another answer. A name that found an address once
    keeps it through later failures. Text that is neither is never looked up.

    Used by the sending thread alone (DatagramSender); the time is given. */
class TargetResolver
{
public:
    using Clock = std::chrono::steady_clock;
    explicit TargetResolver (HostLookup::Starter starter = HostLookup::start);

    /** A new target; nothing of the former one is kept. */
    void setTarget (const std::string& host, std::uint16_t port);

    /** Moves a look-up on, or starts one that is due. Never waits. */
    void update (Clock::time_point now);

    enum class State
    {
        none,        ///< no target
        resolving,   ///< a name is being looked up for the first time
        ready,       ///< getAddress() is where to send
        unresolvable ///< the name was not found, or is no name
    };

    State getState() const noexcept { return state; }
    const SocketAddress& getAddress() const noexcept { return address; }

    /** When update() is due without anything else to wake the caller: soon
        while a look-up runs, or when a name is to be looked up again. */
    std::optional<Clock::time_point> nextUpdate (Clock::time_point now) const;

    /** An IPv4 address written as four decimal numbers, in network byte order. */
    static std::optional<std::uint32_t> parseIPv4 (std::string_view text);

    /** Letters, digits and hyphens in dot-separated labels of at most 63
        characters, none starting or ending with a hyphen, at most 253 in all,
        and not all digits and dots: what a name server may know. */
    static bool isHostName (std::string_view text);

    static constexpr auto lookupPollInterval = std::chrono::milliseconds (20);
    static constexpr auto refreshAfter = std::chrono::minutes (5);
    static constexpr auto retryAfter = std::chrono::seconds (30);

private:
    void finishLookup (HostLookup::Outcome outcome, Clock::time_point now);

    HostLookup::Starter startLookup;
    std::string hostName; // empty for an address, or for text that is no name
    std::uint16_t port = 0;
    State state = State::none;
    SocketAddress address;
    bool hasAddress = false;
    std::unique_ptr<HostLookup> lookup;
    Clock::time_point nextLookup {};
};

} // namespace cmachine
