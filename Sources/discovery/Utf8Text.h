#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cmachine
{
/** Text from the network or from another process, checked before it is
    shown or passed on. */
namespace Utf8Text
{
/** Whether the bytes are UTF-8 in its shortest form, with no surrogates and
    nothing beyond U+10FFFF. */
bool isValid (const std::uint8_t* text, std::size_t size);
bool isValid (const std::string& text);

/** A name as the network gave it, made safe to show: control characters,
    and every byte beyond ASCII unless the whole name is valid UTF-8, become
    '?'. */
std::string printable (const std::string& name);
} // namespace Utf8Text
} // namespace cmachine
