#pragma once

#include <juce_core/juce_core.h>

namespace cmachine
{

/** The process-wide ADM-OSC output and input beside the renderer link: off
    by default; when on, object values go to the target's address and port,
    and ADM-OSC messages and queries are heard on the listen port. With
    bundling on, what one tick sends goes out in OSC bundles of up to one
    network packet instead of one datagram a message (off by default: some
    receivers read plain messages only). */
struct AdmSettings
{
    static constexpr const char* defaultTargetAddress = "127.0.0.1";
    static constexpr int defaultTargetPort = 4001;
    static constexpr int defaultListenPort = 4002;

    bool enabled = false;
    juce::String targetAddress { defaultTargetAddress };
    int targetPort = defaultTargetPort;
    int listenPort = defaultListenPort;
    bool bundling = false;

    bool operator== (const AdmSettings& other) const;
    bool operator!= (const AdmSettings& other) const { return ! operator== (other); }

    /** The target is an IPv4 address written as one (four decimal parts of 0
        to 255, without leading zeros) and both ports lie in 1 to 65535. */
    bool isWellFormed() const;

    static bool isPort (int port) noexcept { return port >= 1 && port <= 65535; }
    static bool isIPv4Text (const juce::String& text);
};

} // namespace cmachine
