/*
 * Drives a Python OSC peer as a child process, exchanging one JSON text per line with it. Outgoing
 * calls build a description, pass through sendPacket and wait in command for the peer's
 * acknowledgement. Incoming messages reach nextMessage either straight from the process or from
 * the pending queue, which holds those that command read while it waited. Reads consume what they
 * return. Call the sending and reading methods from one thread, since they share the queue and the
 * process's output without a lock.
 */
#include "RendererPeer.h"

#include "link/CController.h"

namespace cmachine::testing
{

namespace
{
// Each argument becomes a two-element array of tag and value, so a float 0.5 is sent as ["f", 0.5]
// and the peer need not infer the OSC type from the JSON number.
juce::var messageDescription (const juce::String& path, const std::vector<SentArgument>& arguments)
{
    juce::Array<juce::var> list;

    for (const auto& argument : arguments)
        list.add (juce::Array<juce::var> { juce::String::charToString (static_cast<juce::juce_wchar> (argument.type)), argument.value });

    // The returned var takes shared ownership of the object through its reference count, so
    // nothing deletes it by hand.
    auto* description = new juce::DynamicObject();
    description->setProperty ("path", path);
    description->setProperty ("args", list);
    return description;
}

juce::var object (const juce::String& key, const juce::var& value)
{
    auto* result = new juce::DynamicObject();
    result->setProperty (key, value);
    return result;
}

ReceivedMessage toMessage (const juce::var& line)
{
    ReceivedMessage message;
    message.path = line["path"].toString();
    message.types = line["types"].toString();
    message.senderPort = static_cast<int> (line["port"]);

    if (const auto* arguments = line["args"].getArray())
        message.arguments = *arguments;

    return message;
}
} // namespace

RendererPeer::RendererPeer (int peerPort, int pluginPort)
    : listenPort (peerPort),
      process ({ "/usr/bin/python3", CM_LINK_TEST_DIR "/osc_peer.py", std::to_string (peerPort), std::to_string (pluginPort) })
{
    // Construction blocks until the peer's first line, for at most ten seconds. Silence or a
    // different first line leaves ready false, so check isReady before relying on the peer.
    const auto first = nextLine (std::chrono::seconds (10));
    ready = first.has_value() && first->hasProperty ("ready");
}

std::optional<juce::var> RendererPeer::nextLine (std::chrono::milliseconds limit)
{
    const auto line = process.readLine (limit);

    if (! line.has_value())
        return std::nullopt;

    // Text that is not valid JSON parses to a void var, which has no properties, so callers pass
    // over it like an unknown line.
    return juce::JSON::parse (juce::String (*line));
}

std::optional<ReceivedMessage> RendererPeer::nextMessage (std::chrono::milliseconds limit)
{
    // Queued messages were read from the process earlier than anything still unread, so they go
    // first to keep the order of arrival.
    if (! pending.empty())
    {
        auto message = pending.front();
        pending.pop_front();
        return message;
    }

    // One deadline covers the whole wait: lines without a path are skipped and do not extend it.
    const auto deadline = std::chrono::steady_clock::now() + limit;

    while (std::chrono::steady_clock::now() < deadline)
    {
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
        const auto line = nextLine (remaining);

        if (line.has_value() && line->hasProperty ("path"))
            return toMessage (*line);
    }

    return std::nullopt;
}

std::optional<ReceivedMessage> RendererPeer::nextMessageTo (const juce::String& path, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;

    for (;;)
    {
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());

        if (remaining.count() <= 0)
            return std::nullopt;

        auto message = nextMessage (remaining);

        // An empty result ends the search just as a match does.
        if (! message.has_value() || message->path == path)
            return message;
    }
}

std::vector<ReceivedMessage> RendererPeer::collectSentSoFar()
{
    // What the plug-in's ticks decided leaves on its sending threads: the
    // marker goes once they have sent it.
    if (auto* controller = CController::getInstanceWithoutCreating())
        controller->waitUntilSent (std::chrono::seconds (2));

    // The counter gives each call its own path, so a marker that arrives late from an earlier call
    // cannot end this one.
    const auto marker = juce::String ("/test/marker/") + juce::String (++markers);
    // A lone comma is the type string of a message without arguments. The first marker takes 20
    // bytes: 16 for the path and 4 for the comma.
    const auto bytes = encode (marker, ",", {});

    juce::DatagramSocket socket;
    socket.write ("127.0.0.1", listenPort, bytes.getData(), static_cast<int> (bytes.getSize()));

    std::vector<ReceivedMessage> messages;

    // The limit applies to each message, not the whole collection. If it runs out before the
    // marker arrives, the messages gathered so far are returned.
    while (auto message = nextMessage (std::chrono::seconds (5)))
    {
        if (message->path == marker)
            break;

        messages.push_back (*message);
    }

    return messages;
}

bool RendererPeer::receivedSoFar (const juce::String& path)
{
    // Collecting takes the messages off the queue, so later reads no longer see them, whatever the
    // answer.
    const auto messages = collectSentSoFar();
    return std::any_of (messages.begin(), messages.end(), [&] (const auto& message) { return message.path == path; });
}

juce::MemoryBlock RendererPeer::encode (const juce::String& path, const juce::String& types, const std::vector<std::uint32_t>& words)
{
    juce::MemoryOutputStream out;
    // OSC strings end in a zero byte and fill a multiple of four: "/abc" is 5 bytes with its
    // terminator and gets 3 more zeros.
    const auto writePadded = [&out] (const juce::String& text) {
        const auto utf8 = text.toStdString();
        out.write (utf8.c_str(), utf8.size() + 1);

        for (auto length = utf8.size() + 1; length % 4 != 0; ++length)
            out.writeByte (0);
    };

    writePadded (path);

    // Empty types leave the type string out altogether, which differs from passing ",".
    if (types.isNotEmpty())
        writePadded (types);

    for (auto word : words)
        out.writeIntBigEndian (static_cast<int> (word));

    return out.getMemoryBlock();
}

bool RendererPeer::command (const juce::var& request)
{
    // The true asks for JSON on a single line, as a line break inside it would split the request.
    if (! process.writeLine (juce::JSON::toString (request, true).toStdString()))
        return false;

    // Messages that arrive before the acknowledgement are kept for later reads.
    for (;;)
    {
        const auto line = nextLine (std::chrono::seconds (5));

        if (! line.has_value())
            return false;

        if (line->hasProperty ("done"))
            return true;

        if (line->hasProperty ("path"))
            pending.push_back (toMessage (*line));
    }
}

juce::var RendererPeer::describeMessage (const juce::String& path, const std::vector<SentArgument>& arguments)
{
    return messageDescription (path, arguments);
}

juce::var RendererPeer::describeBundle (const juce::Array<juce::var>& elements)
{
    return object ("bundle", elements);
}

juce::var RendererPeer::describeRaw (const juce::MemoryBlock& datagram)
{
    // Group size 0 keeps spaces out of the hex, so bytes 2f 61 become "2f61".
    return object ("raw", juce::String::toHexString (datagram.getData(), static_cast<int> (datagram.getSize()), 0));
}

bool RendererPeer::sendPacket (const juce::var& packet)
{
    // A message is the one description that needs its command around it.
    return command (packet.hasProperty ("path") ? object ("send", packet) : packet);
}

bool RendererPeer::send (const juce::String& path, const std::vector<SentArgument>& arguments)
{
    return sendPacket (describeMessage (path, arguments));
}

bool RendererPeer::sendBundle (const std::vector<std::pair<juce::String, std::vector<SentArgument>>>& messages)
{
    juce::Array<juce::var> descriptions;

    for (const auto& [path, arguments] : messages)
        descriptions.add (messageDescription (path, arguments));

    return sendPacket (describeBundle (descriptions));
}

bool RendererPeer::sendRaw (const juce::MemoryBlock& datagram, const juce::String& fromAddress)
{
    auto request = describeRaw (datagram);

    // The var refers to a shared object, so this adds "from" beside "raw" in the request itself.
    if (fromAddress.isNotEmpty())
        request.getDynamicObject()->setProperty ("from", fromAddress);

    return sendPacket (request);
}

} // namespace cmachine::testing
