#pragma once

#include "PeerProcess.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <deque>
#include <optional>

namespace cmachine::testing
{

/** One OSC message as the independent peer decoded it. */
struct ReceivedMessage
{
    juce::String path;
    juce::String types;
    juce::Array<juce::var> arguments;
    int senderPort = 0;
};

/** An OSC argument for the peer to send: its type tag and value. */
struct SentArgument
{
    // clang-format off
    char type;      ///< 'f', 'i', 's', 'd' ... anything liblo knows
    juce::var value;
    // clang-format on
};

/** The liblo peer of osc_peer.py, standing in for the renderer: it listens on
    the renderer's port and sends to the plug-in's port on 127.0.0.1. With
    other ports it stands in for an ADM-OSC peer. */
class RendererPeer
{
public:
    explicit RendererPeer (int peerPort = 5341, int pluginPort = 5342);

    bool isReady() const noexcept { return ready; }

    /** The next message the peer received, or nothing within the limit. */
    std::optional<ReceivedMessage> nextMessage (std::chrono::milliseconds limit = std::chrono::seconds (2));

    /** The next message with this path; messages with other paths before it are dropped. */
    std::optional<ReceivedMessage> nextMessageTo (const juce::String& path, std::chrono::milliseconds limit = std::chrono::seconds (2));

    /** Every message that reached the peer's socket before this call, in order,
        whatever the machine's load, and everything this process's plug-in
        had handed to its sending threads: a marker datagram sent once they
        have sent it queues behind them, and reading stops at the marker. */
    std::vector<ReceivedMessage> collectSentSoFar();

    /** True if a message to the path reached the peer before this call. */
    bool receivedSoFar (const juce::String& path);

    /** What the peer sends as one datagram: a message (describeMessage), a
        bundle of messages and bundles (describeBundle) or bytes (describeRaw). */
    static juce::var describeMessage (const juce::String& path, const std::vector<SentArgument>& arguments);
    static juce::var describeBundle (const juce::Array<juce::var>& elements);
    static juce::var describeRaw (const juce::MemoryBlock& datagram);
    bool sendPacket (const juce::var& packet);

    bool send (const juce::String& path, const std::vector<SentArgument>& arguments);
    bool sendBundle (const std::vector<std::pair<juce::String, std::vector<SentArgument>>>& messages);
    /** Sends the bytes as they are, from the given local address (by default
        the one routing picks, 127.0.0.1). */
    bool sendRaw (const juce::MemoryBlock& datagram, const juce::String& fromAddress = {});

    /** The bytes of an OSC message with the given type tags and 32-bit words. */
    static juce::MemoryBlock encode (const juce::String& path, const juce::String& types, const std::vector<std::uint32_t>& words);

private:
    bool command (const juce::var& request);
    std::optional<juce::var> nextLine (std::chrono::milliseconds limit);

    int listenPort;
    PeerProcess process;
    std::deque<ReceivedMessage> pending;
    bool ready = false;
    int markers = 0;
};

} // namespace cmachine::testing
