/*
 * Maps no argument to a full run, a lone --smoke to a smoke run and anything else to nothing.
 */
#include "RunLength.h"

#include <string_view>

namespace cmachine::bench
{

std::optional<RunLength> readRunLength (int argc, const char* const* argv)
{
    if (argc == 1)
        return RunLength::full;

    if (argc == 2 && std::string_view (argv[1]) == "--smoke")
        return RunLength::smoke;

    return std::nullopt;
}

} // namespace cmachine::bench
