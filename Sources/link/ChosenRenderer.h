#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace cmachine
{

/** A renderer as the link knows it: the address it sends to and, when known,
    the renderer's service instance name, by which discovery finds it again
    after its address changed (a new lease, another network card). */
struct ChosenRenderer
{
    juce::String address;
    std::string name; ///< the instance label as the network gave it, any bytes; empty while unknown

    bool operator== (const ChosenRenderer& other) const { return address == other.address && name == other.name; }
    bool operator!= (const ChosenRenderer& other) const { return ! operator== (other); }
};

} // namespace cmachine
