#pragma once

#include <juce_core/juce_core.h>

namespace cmachine
{

/** Which addresses the link and ADM-OSC may send to as if to one renderer. */
namespace TargetAddress
{
/** False for an IPv4 address that names no single host as seen from this
    computer's interfaces: unspecified, limited broadcast, multicast or
    reserved, or the network or broadcast address of one of its subnets,
    where every value would reach every host of the subnet; false too for
    text that no host name can be (longer than 253 bytes, or not UTF-8).
    Other text (another address, a host name) is left to the resolver; the
    senders are not allowed to broadcast either way. */
bool namesOneHost (const juce::String& address);

/** Whether the text is an IPv4 address written as four decimal numbers. */
bool isIPv4 (const juce::String& text);

/** Whether the text is a host name that a name server may know (letters,
    digits and hyphens in dot-separated labels), which the sending thread
    looks up (TargetResolver). */
bool isHostName (const juce::String& text);

/** What a host name is written with, and how long one may be. */
constexpr const char* hostNameCharacters = "-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int longestHostName = 253;
} // namespace TargetAddress

} // namespace cmachine
