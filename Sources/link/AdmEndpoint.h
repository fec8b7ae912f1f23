#pragma once

#include "link/AdmAddressSpace.h"
#include "link/AdmAnswerAllowance.h"
#include "link/AdmInbox.h"
#include "link/AdmMapping.h"
#include "link/AdmSettings.h"
#include "link/OscMessageWriter.h"
#include "session/SessionEngine.h"
#include "transport/DatagramSender.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace cmachine
{

/** The ADM-OSC link's transport: a sending thread that sends to the target,
    the inbox of what arrives on the listen port, and the queries waiting for
    their answers.

    The listen port is the computer's: the session of its host processes
    (SessionEngine) holds it in one of the processes that listen on it and
    hands each of them, into its inbox, what its sources accept, as if it had
    arrived on a socket of its own.

    What the tick sends goes to the thread at the tick's end (flush); with
    bundling on, the thread packs it into bundles of one network packet, each
    of which it sends when the next message would not fit.

    Everything it sends goes to the target of its settings and nowhere else:
    answers to queries too, whatever the query's sender and source port,
    within the answer allowance (AdmAnswerAllowance): a query that the
    allowance has no room for waits, and is answered once it has. The ADM-OSC
    link (AdmLink) owns it, guards it with the link lock and uses it on the
    message thread. */
class AdmEndpoint
{
public:
    using Kind = AdmAddressSpace::Kind;

    AdmEndpoint (AdmInbox::Consumer consumer, SessionEngine& session);

    /** Closes, then, when the settings are on, opens the sender towards the
        target and listens on the listen port in the computer's session,
        accepting datagrams from the target's host (and from this computer
        when the target is on it). */
    void configure (const AdmSettings& settings, const juce::Array<juce::IPAddress>& ownAddresses);

    /** Sends and hears nothing more, and forgets the queries and the reports
        that wait. */
    void close();

    /** Reads the sources again with this computer's current addresses. */
    void updateSources (const juce::Array<juce::IPAddress>& ownAddresses);

    /** Datagrams that arrived on the listen port, from the session's thread. */
    void takeDatagrams (const RelayedDatagram* datagrams, std::size_t count) { inbox.deliver (datagrams, count); }

    bool isSending() const noexcept { return sender != nullptr; }

    /** Whether the listen port is open in the computer's session: in this
        process, or in another that relays it here. */
    bool isListening() const;

    /** Whether another host process of the computer holds the listen port and relays it here. */
    bool isRelayed() const;

    bool isTargetLocal() const noexcept { return targetIsLocal; }

    /** The values of one object that ADM-OSC carries, as the parameters hold them. */
    struct ObjectValues
    {
        AdmMapping::Position position;
        float layerLevel = 0.0f;
        bool layerOn = true;
        float width = 1.0f;
    };

    /** Sends one value of the object; the name goes with sendName. True when
        the message can go (DatagramSender::post). */
    bool sendValue (int objectNumber, Kind kind, const ObjectValues& values);

    /** Sends the name, cut after its first longestName characters, as many
        as ADM-OSC allows. */
    bool sendName (int objectNumber, const juce::String& name);

    /** Answers a query of one value of the object or of its name, as
        sendValue and sendName send them, when the answer allowance has room
        for it now; false when the answer must wait. */
    bool answerValue (int objectNumber, Kind kind, const ObjectValues& values);
    bool answerName (int objectNumber, const juce::String& name);

    static constexpr int longestName = 128;

    /** Hands what the tick sent to the sending thread. */
    void flush();

    /** Waits at most the limit until what was handed over has left; true
        when it has, or nothing is sent. */
    bool waitUntilSent (std::chrono::milliseconds limit) { return sender == nullptr || sender->waitUntilSent (limit); }

    DatagramSender::Statistics getSendingStatistics() const noexcept { return sender == nullptr ? DatagramSender::Statistics {} : sender->getStatistics(); }

    /** Remembers that these kinds of the object were asked for. Objects that
        no instance can have are not remembered. */
    void noteQueries (int objectNumber, std::uint16_t kinds) noexcept;

    /** Calls the function with each object number and the kinds asked for
        that wait, objects in ascending order from the first one that had to
        wait the last time (so that no object waits behind the others for
        ever), and keeps the kinds it returns, those whose answers must wait,
        for the next call. Before that, the datagrams that asked since the
        last call add their credit to the answer allowance. */
    template <typename Function>
    void takeQueries (Function&& answer)
    {
        earnCredit();
        const auto first = firstToAnswer;
        std::optional<std::size_t> firstWaiting;

        for (std::size_t step = 0; step < wantedAnswers.size() && waitingQueries > 0; ++step)
        {
            const auto object = (first + step) % wantedAnswers.size();

            if (wantedAnswers[object] == 0)
                continue;

            const std::uint16_t waiting = answer (static_cast<int> (object), wantedAnswers[object]);
            wantedAnswers[object] = waiting;

            if (waiting == 0)
                --waitingQueries;
            else if (! firstWaiting)
                firstWaiting = object;
        }

        firstToAnswer = firstWaiting.value_or (0);
    }

    /** For the inbox's consumer: whether the entry it was handed was heard
        since the last close (see LatestValueInbox::isHandingCurrent). */
    bool isHandingCurrent() const noexcept { return inbox.isHandingCurrent(); }
    ReportFreshness getHandingFreshness() const noexcept { return inbox.getHandingFreshness(); }

    /** Whether what was heard waits for the message thread. */
    bool hasReportsWaiting() { return inbox.hasWaiting(); }

    /** Those this process's inbox refused, and, while it holds the listen
        port, those no process of the computer takes. */
    std::uint64_t getDatagramsFromStrangers() const noexcept
    {
        return inbox.getDatagramsFromStrangers() + session.getCounters().admFromStrangers;
    }
    std::uint64_t getMessagesDropped() const noexcept { return inbox.getReader().getMessagesDropped(); }
    std::uint64_t getMessagesClamped() const noexcept { return inbox.getReader().getMessagesClamped(); }
    std::uint64_t getMessagesNotUsed() const noexcept { return inbox.getReader().getMessagesNotUsed(); }
    std::uint64_t getMessagesOverBudget() const noexcept { return inbox.getReader().getMessagesOverBudget(); }

private:
    void stopHearing();
    static bool writeValue (OscMessageWriter& message, int objectNumber, Kind kind, const ObjectValues& values);
    static void writeName (OscMessageWriter& message, int objectNumber, const juce::String& name);
    bool send (const OscMessageWriter& message);
    bool answer (const OscMessageWriter& message, int objectNumber, Kind kind);
    bool post (const std::uint8_t* data, std::size_t size);
    void earnCredit() noexcept;
    static void addCoordinates (OscMessageWriter& message, Kind kind, const float (&coordinates)[3]) noexcept;

    SessionEngine& session;
    juce::String targetAddress;
    // While the settings are on.
    std::unique_ptr<DatagramSender> sender;
    bool bundling = false;
    AdmInbox inbox;
    int listenPort = 0;
    bool targetIsLocal = false;
    std::vector<std::uint16_t> wantedAnswers; // by object number
    int waitingQueries = 0;
    std::size_t firstToAnswer = 0;
    AdmAnswerAllowance answers;
    std::uint64_t bytesAskedEarned = 0; // of the inbox's bytes asked, those that earned their credit
};

} // namespace cmachine
