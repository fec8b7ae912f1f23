#pragma once

#include <optional>

namespace cmachine::bench
{

/** How long a harness runs: in full, for its figures, or as a smoke run that
    only shows that the program still works (ctest's label bench). */
enum class RunLength
{
    full,
    smoke
};

/** Reads a harness's one optional argument, --smoke; nothing when the
    arguments are anything else. */
std::optional<RunLength> readRunLength (int argc, const char* const* argv);

} // namespace cmachine::bench
