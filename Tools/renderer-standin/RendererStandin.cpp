/*
 * Runs one loop on the caller's thread that takes OSC datagrams from the plug-ins, applies them to
 * a RendererState and answers over the same UDP endpoint. start() has to succeed before run(),
 * because it creates the endpoint that the loop reads from and sends through. A datagram passes
 * through handleDatagram() and handleMessage(), which decide whether its sender counts as a
 * plug-in host. The periodic work then sends positions to the hosts listed as talking. Console
 * lines, link changes and discovery events all set tableChanged, which quiet mode uses to decide
 * whether to redraw its table.
 */
#include "RendererStandin.h"

#include "ObjectTable.h"
#include "OscCodec.h"
#include "OscText.h"

#include "discovery/NetworkInterfaces.h"

#include <system_error>

namespace cmachine::standin
{
namespace
{
using namespace std::chrono_literals;

// The longest the loop sleeps when nothing arrives, so it bounds how late a stop request or a due
// timer is noticed. It has to stay well below animationStep, or the circle would move unevenly.
constexpr int waitSliceMs = 20;
// A flood of datagrams is read in slices of this many, so that reports and
// the animation keep their pace between two slices.
constexpr int maxDatagramsPerSlice = 512;
// Twenty steps a second. Each step sends one datagram per animated object and talking host, so 3
// objects and 2 hosts make 6 datagrams a step, or 120 a second.
constexpr auto animationStep = 50ms;
// Below the plug-in's 5 s limit with room for lost datagrams, and below 1.5 s
// so that the plug-in's link never even counts as idle.
constexpr auto reportInterval = 1s;
// A plug-in host that missed the first question, or whose link lost the
// stand-in's address, looks again at the latest after this.
constexpr auto questionInterval = 30s;
// Limits redraws to about four a second, however many messages arrive in between.
constexpr auto tableInterval = 250ms;

std::string now() { return OscText::ofClockTime (std::chrono::system_clock::now()); }

// The port is a filler here: addressText() is used for the address part alone.
std::string addressText (std::uint32_t address) { return Ipv4Endpoint { address, 0 }.addressText(); }

// Joins the numbers for the banner: 1, 3 and 5 become "1, 3, 5", and an empty list gives an empty
// text.
std::string listText (const std::vector<int>& numbers)
{
    std::string text;

    for (const auto number : numbers)
        text += (text.empty() ? "" : ", ") + std::to_string (number);

    return text;
}

// Adds a plain "s" unless the count is 1: "1 message", but "0 messages" and "2 messages". It suits
// only words with a regular plural.
std::string counted (std::size_t count, const std::string& thing)
{
    return std::to_string (count) + " " + thing + (count == 1 ? "" : "s");
}

std::string defaultInstanceName()
{
    const auto hostName = NetworkInterfaces::hostName();
    return hostName.empty() ? "standin" : hostName;
}
} // namespace

// Keeps a reference to the console, which therefore has to outlive this object. The UDP port is
// not opened until start().
RendererStandin::RendererStandin (const StandinOptions& options, Console& consoleToUse)
    : console (consoleToUse),
      instanceName (options.instanceName.empty() ? defaultInstanceName() : options.instanceName),
      animation (options.animatedObjects)
{
}

std::optional<std::string> RendererStandin::start()
{
    try
    {
        // The port is opened before anything is advertised, so no plug-in is pointed at a port
        // nobody listens on. A port that is already taken also ends the start before the announcer
        // is involved.
        endpoint = std::make_unique<UdpEndpoint> (oscPort);
    }
    catch (const std::system_error& error)
    {
        const auto port = "UDP port " + std::to_string (oscPort);

        // The case a user can solve alone gets its own wording; other failures show the system's
        // message.
        if (error.code() == std::errc::address_in_use)
            return port + " is in use by another program (a renderer, or another stand-in?)";

        return "cannot open " + port + ": " + error.code().message();
    }

    if (auto problem = announcer.start (instanceName, oscPort))
        return problem;

    // Comes after the announcer has started, because the banner shows the advertised address. The
    // first question follows the banner, so what it brings in is shown below it.
    printBanner();
    announcer.askForPluginHosts();
    return std::nullopt;
}

void RendererStandin::printBanner()
{
    console.notice ("Corvanth-Ruvirev renderer stand-in");
    console.notice ("  advertising \"" + instanceName + "." + ServiceAnnouncer::rendererServiceType + "\" at "
                    + announcer.advertisedAddress() + ", port " + std::to_string (oscPort));
    console.notice ("  listening for OSC on UDP port " + std::to_string (oscPort) + "; answers go to port "
                    + std::to_string (pluginPort) + " of each plug-in host");

    // The count is divided by 1000 to print seconds, so CircleAnimation::period has to stay in
    // milliseconds.
    if (! animation.objects().empty())
        console.notice ("  animating object" + std::string (animation.objects().size() > 1 ? "s " : " ")
                        + listText (animation.objects()) + " on a circle, one turn every "
                        + std::to_string (CircleAnimation::period.count() / 1000) + " s");

    console.notice ("  Ctrl-C stops it.");
}

void RendererStandin::run (const std::atomic<bool>& stopRequested)
{
    const auto began = Clock::now();
    // Animation and table start from the present moment, while reports and questions begin one
    // interval later: no host has talked yet, and start() has already asked the first question.
    Periodic animationSteps (animationStep, began);
    Periodic reports (reportInterval, began + reportInterval);
    Periodic questions (questionInterval, began + questionInterval);
    Periodic tableRefresh (tableInterval, began);

    while (! stopRequested)
    {
        // Waiting here is what paces the loop. A waiting datagram ends the sleep early, so answers
        // do not have to wait for the full slice.
        if (endpoint->waitReadable (waitSliceMs))
            receiveWaiting();

        // Taken after receiving, so that time spent on a full slice of datagrams counts towards
        // the timers below.
        const auto current = Clock::now();
        showDiscoveryEvents();
        noteQuietHosts();

        // The elapsed time since the start is passed on, not a step count, so a late step lands
        // where the circle should be by then and the animation does not fall behind.
        if (! animation.objects().empty() && animationSteps.isDue (current))
            animate (current - began);

        if (reports.isDue (current))
            reportToTalkingHosts();

        if (questions.isDue (current))
            announcer.askForPluginHosts();

        // The timer is asked last, so it is not consulted while there is nothing new to draw.
        if (console.isQuiet() && tableChanged && tableRefresh.isDue (current))
            drawTable();
    }

    sayGoodbye();
}

void RendererStandin::sayGoodbye()
{
    console.notice ("Stand-in stopped after " + counted (messagesReceived, "message") + " from "
                    + counted (hosts.countEverHeard(), "plug-in host") + ". Goodbye.");
}

void RendererStandin::receiveWaiting()
{
    for (int count = 0; count < maxDatagramsPerSlice; ++count)
    {
        // An empty result means that nothing more is waiting, which ends the slice before its
        // limit.
        const auto datagram = endpoint->receive();

        if (! datagram)
            return;

        handleDatagram (*datagram);
    }
}

void RendererStandin::handleDatagram (const UdpEndpoint::Datagram& datagram)
{
    // Built once, so that all messages of a bundle show the same time and sender.
    const auto prefix = now() + "  " + datagram.sender.text() + "  ";
    const auto packet = OscCodec::decode (datagram.bytes.data(), datagram.bytes.size());
    tableChanged = true;

    // Bytes that cannot be decoded are shown with their size but not counted as a message, and
    // their sender does not become a plug-in host.
    if (! packet)
    {
        console.message (prefix + "not OSC (" + std::to_string (datagram.bytes.size()) + " bytes)");
        return;
    }

    if (packet->isBundle && packet->messages.empty())
        console.message (prefix + "[bundle] empty");

    for (const auto& message : packet->messages)
    {
        ++messagesReceived;
        // Applied before the line is printed, because the note belongs at the line's end. A host's
        // first message therefore shows its "link:" event above the message itself.
        const auto note = handleMessage (message, datagram.sender);
        console.message (prefix + (packet->isBundle ? "[bundle] " : "") + OscText::ofMessage (message) + note);
    }
}

/** Applies one message; the note its line ends with. */
std::string RendererStandin::handleMessage (const OscMessage& message, const Ipv4Endpoint& sender)
{
    const auto applied = state.apply (message);

    if (applied.kind == Applied::Kind::ignored)
        return "  (ignored: " + applied.reason + ")";

    // Only a sender that speaks the plug-in's language is a plug-in host,
    // worth reports.
    noteTalkingHost (sender.address);

    // Number 0 stands for a global value such as the tempo: the host counts as talking, but no
    // object is tied to it.
    if (applied.objectNumber != 0)
        hosts.noteObject (sender.address, applied.objectNumber);

    return applied.kind == Applied::Kind::request ? answerRequest (applied.objectNumber, sender) : std::string();
}

std::string RendererStandin::answerRequest (int objectNumber, const Ipv4Endpoint& sender)
{
    // Normally 11 messages: the position, 2 layer values and 8 object values. With pairing on, the
    // partner's position makes 12, except for object 128, which has no next object.
    const auto messages = state.stateMessages (objectNumber);
    int sent = 0;

    for (const auto& message : messages)
        sent += sendToHost (message, sender.address);

    // A partial failure stays visible: "9 of 11" when two sends failed, plain "11" when all went
    // out.
    const auto count = sent == static_cast<int> (messages.size()) ? std::to_string (sent)
                                                                  : std::to_string (sent) + " of " + std::to_string (messages.size());
    return "  -> sent object " + std::to_string (objectNumber) + " (" + count + " messages) to "
        + Ipv4Endpoint { sender.address, pluginPort }.text();
}

void RendererStandin::noteTalkingHost (std::uint32_t address)
{
    // noteHeard() runs for each accepted message and its result decides whether the link event is
    // shown, so the call must stay even if the event text goes.
    if (hosts.noteHeard (address, Clock::now()))
        event ("link: " + addressText (address) + " talks to the stand-in; reporting to its port " + std::to_string (pluginPort)
               + " every second");
}

void RendererStandin::noteQuietHosts()
{
    for (const auto address : hosts.takeNewlyQuiet (Clock::now()))
        event ("link: " + addressText (address) + " has been quiet for " + std::to_string (PluginHosts::quietAfter.count())
               + " s; reports stopped");
}

void RendererStandin::showDiscoveryEvents()
{
    for (const auto& text : announcer.takeEvents())
        event (text);
}

void RendererStandin::animate (Clock::duration elapsed)
{
    for (const auto& position : animation.positionsAt (elapsed))
    {
        // The state is changed first because positionMessage() reads the position back from it.
        // The height stays as the plug-in last set it.
        state.setHorizontalPosition (position.objectNumber, position.x, position.y);

        for (const auto address : hosts.talking())
            sendToHost (state.positionMessage (position.objectNumber), address);
    }

    tableChanged = true;
}

// A host that named no object yet (its instances' links are off) still gets
// a report, so that its link counts as alive.
void RendererStandin::reportToTalkingHosts()
{
    for (const auto address : hosts.talking())
    {
        auto objects = hosts.objectsOf (address);

        // One position message is enough for the link, so object 1 stands in. The list is a local
        // copy, so the host's own list is not changed.
        if (objects.empty())
            objects.push_back (RendererState::firstObject);

        for (const auto objectNumber : objects)
            sendToHost (state.positionMessage (objectNumber), address);
    }
}

/** 1 when the message went out, else 0. */
int RendererStandin::sendToHost (const OscMessage& message, std::uint32_t address)
{
    // Goes to the fixed plug-in port, not to the port the host sent from. The result is a number
    // so that answerRequest() can add it up.
    return endpoint->sendTo (OscCodec::encode (message), { address, pluginPort }) ? 1 : 0;
}

void RendererStandin::drawTable()
{
    console.showTable (tableHeader() + ObjectTable::render (state));
    // Cleared after drawing; everything here runs on the loop's thread, so no change can slip in
    // between.
    tableChanged = false;
}

std::string RendererStandin::tableHeader() const
{
    const auto talking = hosts.talking();
    std::string talkingText;

    for (const auto address : talking)
        talkingText += " " + addressText (address);

    return "Corvanth-Ruvirev renderer stand-in \"" + instanceName + "\" at " + announcer.advertisedAddress() + ", OSC port "
        + std::to_string (oscPort) + "    " + now() + "    Ctrl-C stops it\n" + counted (messagesReceived, "message")
        + " received; plug-in hosts talking:" + (talking.empty() ? std::string (" none") : talkingText) + "\n";
}

void RendererStandin::event (const std::string& text)
{
    // Also marks the table as changed, since its header lists the talking hosts and a link event
    // may alter that list.
    console.event (now() + "  " + text);
    tableChanged = true;
}
} // namespace cmachine::standin
