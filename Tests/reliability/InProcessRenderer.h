#pragma once

#include <juce_osc/juce_osc.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace cmachine::testing
{

/** The renderer's end of the link inside the test's own process, on loopback.

    It listens on the renderer's port at each of the given local addresses and
    sends to the plug-in's port on 127.0.0.1. For every local address and OSC
    address it keeps the arguments that arrived last (ints read as floats) with
    the arrival's sequence number, so that a test can ask what the renderer
    holds and what arrived after a given moment. It can stop, closing its
    sockets as a renderer that quits does, and come back. */
class InProcessRenderer
{
public:
    struct Received
    {
        std::vector<float> arguments;
        std::uint64_t sequence = 0;
    };

    explicit InProcessRenderer (const juce::StringArray& listenAddresses, int listenPort = 5341, int pluginPort = 5342);
    ~InProcessRenderer();

    InProcessRenderer (const InProcessRenderer&) = delete;
    InProcessRenderer& operator= (const InProcessRenderer&) = delete;

    /** Opens the sockets; false when one of them cannot be bound. */
    bool start();
    void stop();

    /** Sends to the plug-in; false while stopped or when the send fails. Any thread. */
    bool send (const juce::OSCMessage& message);

    std::optional<Received> lastReceived (const juce::String& localAddress, const juce::String& oscAddress) const;

    /** Every OSC address that something arrived at after the given sequence number. */
    juce::StringArray addressesReceivedAfter (std::uint64_t sequence) const;

    /** The sequence number of the latest arrival; 0 before the first. */
    std::uint64_t getSequence() const noexcept { return sequence.load(); }

    /** Runs the message loop until nothing has arrived for the quiet time, or the
        limit passes; true when it went quiet. */
    bool waitUntilQuiet (std::chrono::milliseconds quiet, std::chrono::milliseconds limit) const;

private:
    class Endpoint;

    void record (const juce::String& localAddress, const juce::OSCMessage& message);

    const juce::StringArray listenAddresses;
    const int listenPort;
    const int pluginPort;

    mutable std::mutex socketsLock;
    std::vector<std::unique_ptr<Endpoint>> endpoints;
    juce::OSCSender sender;
    bool running = false;

    mutable std::mutex receivedLock;
    std::map<std::pair<juce::String, juce::String>, Received> received;
    std::atomic<std::uint64_t> sequence { 0 };
};

} // namespace cmachine::testing
