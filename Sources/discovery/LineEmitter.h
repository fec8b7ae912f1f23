#pragma once

#include <functional>
#include <string>

namespace cmachine
{
/** Receives one composed engine line, newline included. */
using LineEmitter = std::function<void (const std::string&)>;
} // namespace cmachine
