#pragma once

#include <string_view>

namespace cmachine
{

/** Reads an integer the way object numbers in OSC addresses, version texts and
    the editor's object-number field are read: optional leading white space and
    sign, then decimal digits up to the first other character. No digits gives
    0; a number beyond int's range gives the nearest end of that range. */
int readLeadingInteger (std::string_view text) noexcept;

} // namespace cmachine
