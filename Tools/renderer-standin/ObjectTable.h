#pragma once

#include "RendererState.h"

#include <string>

namespace cmachine::standin
{
/** The quiet mode's view: the global values, then one row per object in use
    with its current values. */
class ObjectTable
{
public:
    static std::string render (const RendererState& state);
};
} // namespace cmachine::standin
