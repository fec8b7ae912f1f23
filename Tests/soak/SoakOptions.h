#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cmachine::soak
{

/** What a soak run does, from its command line:

    cm_soak [--seconds N] [--instances N] [--round-seconds N] [--seed N]

    --seconds        how long the load runs in all (default 60)
    --instances      how many instances live at once (default 128)
    --round-seconds  the load between two convergence checks (default 20)
    --seed           the seed of every random choice (default 1) */
struct SoakOptions
{
    int seconds = 60;
    int instances = 128;
    int roundSeconds = 20;
    std::uint32_t seed = 1;

    /** The options of the arguments, or nothing (with a message in error) when
        they cannot be read. */
    static std::optional<SoakOptions> parse (int argc, const char* const* argv, std::string& error);
};

} // namespace cmachine::soak
