#pragma once

#include "discovery/AdvertisedService.h"
#include "discovery/LineGate.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace cmachine::standin
{
/** Makes the stand-in findable as the renderer, through the plug-in's own
    discovery engine: its responder answers questions for the renderer's
    service type, and a browse for the plug-in service type makes plug-in
    hosts that started earlier look for a renderer again.

    The engine reports what it hears as text lines; the announcer turns the
    ones a user cares about into events. */
class ServiceAnnouncer
{
public:
    static constexpr const char* rendererServiceType = "_cmremote._udp.local.";
    static constexpr const char* pluginServiceType = "_cmplugin._udp.local.";

    ServiceAnnouncer();

    /** Stops the browse and the responder and waits for their threads. */
    ~ServiceAnnouncer();

    ServiceAnnouncer (const ServiceAnnouncer&) = delete;
    ServiceAnnouncer& operator= (const ServiceAnnouncer&) = delete;

    /** Starts answering for "<instanceName>._cmremote._udp.local." with the
        port; the reason when this machine cannot advertise. */
    std::optional<std::string> start (const std::string& instanceName, std::uint16_t port);

    /** Asks the network for plug-in hosts; each that hears the question looks
        for a renderer again. Does nothing while the last question is open. */
    void askForPluginHosts();

    /** What discovery saw since the last call, one line of text each. */
    std::vector<std::string> takeEvents();

    /** The IPv4 address the answers give for this machine. */
    std::string advertisedAddress() const;

private:
    enum class ResponderState
    {
        starting,
        running,
        failed
    };

    void onLine (const std::string& line);
    void noteQuestion (const std::string& line);
    void notePluginHost (const std::string& line);

    AdvertisedService service;
    std::shared_ptr<LineGate> lineGate;
    std::mutex stateLock;
    std::condition_variable responderSettled;
    ResponderState responderState = ResponderState::starting;
    std::vector<std::string> events;
    std::string pendingAsker;
    std::set<std::string> knownPluginHosts;
    std::thread browseThread;
    std::atomic<bool> browsing { false };
    std::atomic<bool> stopping { false };
};
} // namespace cmachine::standin
