#pragma once

#include "link/AdmConsole.h"
#include "link/AdmEndpoint.h"
#include "link/AdmSettings.h"
#include "link/ObjectLink.h"
#include "link/ObjectReport.h"

#include <array>
#include <cstddef>
#include <map>

namespace cmachine
{

/** ADM-OSC beside the renderer's protocol: off by default; when on, each
    tick sends every changed position, level, layer switch, width and track
    name to the target, what ADM-OSC senders report is written into the
    instances under the same echo rules as the renderer's reports, and the
    queries heard are answered with the current values, at the target only.
    What arrives on the listen port reaches it through the session of the
    computer's host processes (SessionEngine), whichever holds the port.

    Its settings are the process's, saved after the state record as the
    "ADMo" extension (AdmStateExtension). Its sockets and the queries that
    wait are its AdmEndpoint's. Its state is guarded by the controller's link
    lock (LinkRouter). */
class AdmLink : public ObjectLink
{
public:
    AdmLink (LinkRouter& router, SessionEngine& session);

    /** Replaces the settings and reopens the sockets; every instance then
        sends all its values once, and its editors hear of it (the link state
        code). Refused, returning false, for settings that are not well
        formed, a listen port that is one of the renderer link's, or a target
        on this computer at the listen port, which would hear itself. */
    bool setSettings (const AdmSettings& settings);
    AdmSettings getSettings() const;
    AdmConsole::AdmStatus getStatus() const;

    /** Waits at most the limit until what the ticks handed to the sending
        thread has left; true when it has. Holds the link lock meanwhile. */
    bool waitUntilSent (std::chrono::milliseconds limit);

    DatagramSender::Statistics getSendingStatistics() const;

    /** Whether what ADM-OSC senders sent waits for the message thread. */
    bool hasReportsWaiting() { return endpoint.hasReportsWaiting(); }

    /** What arrived on the listen port for this process, from the session's thread. */
    void takeDatagrams (const RelayedDatagram* datagrams, std::size_t count) { endpoint.takeDatagrams (datagrams, count); }

    //==============================================================================
    void addInstance (const CPlugin& instance) override;
    void forgetInstance (const CPlugin& instance) override;
    bool wantsTurns() const override { return everyObjectDue; }
    void beginTick (const InstanceList&) override;
    void passTurns() override {}
    ChangeCodeSet sendChangesOf (CPlugin& instance, ChangeCodeSet pending) override;
    void endTick (const InstanceList& instances) override;
    bool followsOwnAddresses() const override;
    void updateOwnAddresses (const juce::Array<juce::IPAddress>& ownAddresses) override;
    void appendSettings (juce::MemoryBlock& destination) const override;
    void restore (const CPlugin& instance, const RestoredState& saved) override;
    void close() override;

    /** What ADM-OSC senders said of one object in no protocol's terms, one
        report for each kind of value; returns how many it wrote. */
    static std::size_t decode (int objectNumber, const AdmReportTable::Entry& entry, std::array<ObjectReport, 4>& reports);

    /** The object number that the output last spoke for: none yet. */
    static constexpr int noObject = -1;

private:
    juce::CriticalSection& lock() const noexcept { return router.getLinkLock(); }

    void answerQueries (const InstanceList& instances);
    /** Answers what was asked of the object; returns the kinds whose answers must wait. */
    std::uint16_t answerQueriesFor (const InstanceList& instances, int objectNumber, std::uint16_t kinds);

    void hear (int objectNumber, const AdmReportTable::Entry& entry);
    static AdmEndpoint::ObjectValues valuesOf (const CPlugin& instance, bool partner);

    /** What the output last sent for one instance. */
    struct SentObject
    {
        int objectNumber = noObject;
        int nameRevision = 0;
    };

    LinkRouter& router;
    std::map<const CPlugin*, SentObject> sent;
    // Some instance's object must be sent whole at its next turn.
    bool everyObjectDue = false;
    AdmSettings settings;
    AdmEndpoint endpoint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdmLink)
};

} // namespace cmachine
