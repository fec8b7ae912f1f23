#pragma once

#include "transport/HostLookup.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace cmachine::testing
{

/** An IPv4 address in network byte order, as a look-up finds one. */
inline std::uint32_t networkOrder (std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    const std::uint8_t bytes[] { a, b, c, d };
    std::uint32_t value = 0;
    std::memcpy (&value, bytes, sizeof (value));
    return value;
}

/** Look-ups of host names whose outcome the test decides, by name: a name it
    has not answered stays pending, as one a name server never answers. The
    test may answer while a sending thread polls. */
class FakeHostLookups
{
public:
    HostLookup::Starter starter()
    {
        return [this] (const std::string& name) -> std::unique_ptr<HostLookup> {
            ++started;
            return startable ? std::make_unique<Lookup> (*this, name) : nullptr;
        };
    }

    void answer (const std::string& name, HostLookup::Outcome outcome, std::uint32_t address = 0)
    {
        const std::lock_guard<std::mutex> guard (lock);
        outcomes[name] = { outcome, address };
    }

    /** The name's next look-up stays pending again. */
    void forget (const std::string& name)
    {
        const std::lock_guard<std::mutex> guard (lock);
        outcomes.erase (name);
    }

    std::atomic<int> started { 0 };
    std::atomic<int> dropped { 0 };
    std::atomic<bool> startable { true };

private:
    class Lookup : public HostLookup
    {
    public:
        Lookup (FakeHostLookups& ownerToUse, std::string nameToUse) : owner (ownerToUse), name (std::move (nameToUse)) {}
        ~Lookup() override { ++owner.dropped; }

        Outcome poll() override { return owner.outcomeOf (name).first; }
        std::uint32_t getAddress() const override { return owner.outcomeOf (name).second; }

    private:
        FakeHostLookups& owner;
        std::string name;
    };

    std::pair<HostLookup::Outcome, std::uint32_t> outcomeOf (const std::string& name)
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto found = outcomes.find (name);
        return found == outcomes.end() ? std::pair { HostLookup::Outcome::pending, 0u } : found->second;
    }

    std::mutex lock;
    std::map<std::string, std::pair<HostLookup::Outcome, std::uint32_t>> outcomes;
};

} // namespace cmachine::testing
