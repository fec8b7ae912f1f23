#pragma once

#include "InProcessRenderer.h"

#include "core/CPlugin.h"

#include <string>
#include <vector>

namespace cmachine::testing
{

/** One message that the renderer should have received last at its address. */
struct ExpectedMessage
{
    juce::String address;
    std::vector<float> arguments;
};

/** The message of each of the given codes that the instance's current values
    make, addressed with its current object and layer number, with the
    arguments the controller would put in it. Codes that send no value are left
    out. */
std::vector<ExpectedMessage> expectedMessages (const CPlugin& instance, ChangeCodeSet codes);

/** Compares what the renderer holds at the local address with the expected
    messages; returns one line per message that did not arrive as expected. */
std::vector<std::string> findMissingMessages (const InProcessRenderer& renderer, const juce::String& localAddress,
                                              const std::vector<ExpectedMessage>& expected);

/** True when the controller has nothing left to send for the instance: no value
    code waits in its slot and its last tick sent nothing. */
bool controllerHasNothingToSend (const CPlugin& instance);

/** Waits until every code posted to the instances so far has been delivered and
    the controller's ticks have sent everything; runs the message loop. */
bool waitUntilLinkSettles (const std::vector<CPlugin*>& instances,
                           std::chrono::milliseconds limit = std::chrono::seconds (10));

} // namespace cmachine::testing
