#pragma once

#include <chrono>
#include <cstdint>
#include <set>
#include <vector>

namespace cmachine::standin
{
/** The plug-in hosts that talk to the stand-in, and the objects they use.

    A host is talking while its messages keep coming: a plug-in host repeats
    its tempo at least every 2.3 s while its link lives, so a host silent for
    quietAfter has gone away (or lost its link) and gets no more reports. */
class PluginHosts
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::seconds quietAfter { 5 };

    /** Notes a message from the host; true when the host starts talking: it
        is new, or it comes back after being quiet. */
    bool noteHeard (std::uint32_t address, Clock::time_point now);

    /** Notes that one of the host's messages named the object. */
    void noteObject (std::uint32_t address, int objectNumber);

    /** The hosts that have been quiet for quietAfter and were talking until
        now; from now on they count as quiet. */
    std::vector<std::uint32_t> takeNewlyQuiet (Clock::time_point now);

    /** The talking hosts, in the order they were first heard. */
    std::vector<std::uint32_t> talking() const;

    /** The objects the host's messages named, ascending. */
    std::vector<int> objectsOf (std::uint32_t address) const;

    std::size_t countEverHeard() const { return hosts.size(); }

private:
    struct Host
    {
        std::uint32_t address;
        Clock::time_point lastHeard;
        bool isTalking;
        std::set<int> objects;
    };

    /** The host's position in hosts; hosts.size() when it is unknown. */
    std::size_t indexOf (std::uint32_t address) const;

    std::vector<Host> hosts;
};
} // namespace cmachine::standin
