/*
 * Plays the renderer with real UDP sockets: one endpoint per listening address receives on a
 * thread of its own, and one sender goes to the plug-in's port. Arrivals from the endpoints meet
 * in record(), which numbers them and keeps the latest per pair of local and OSC address. One lock
 * guards the sockets and the running flag, another the recorded arrivals, so receiving does not
 * wait for a send, a start or a stop.
 */
#include "InProcessRenderer.h"

#include <sys/socket.h>

#include <thread>

namespace cmachine::testing
{

/** One listening socket with the receiver that reads it on its own thread. */
class InProcessRenderer::Endpoint : private juce::OSCReceiver::Listener<juce::OSCReceiver::RealtimeCallback>
{
public:
    Endpoint (InProcessRenderer& ownerToUse, const juce::String& addressToUse)
        : owner (ownerToUse), address (addressToUse)
    {
    }

    ~Endpoint() override
    {
        // Reading ends while this object is still whole, so no message can reach
        // oscMessageReceived() during the destruction of its members.
        receiver.disconnect();
        receiver.removeListener (this);
    }

    bool open (int port)
    {
        if (! socket.bindToPort (port, address))
            return false;

        // The buffer is enlarged and the listener added before the receiver starts reading, so the
        // first burst finds both in place.
        makeRoomForBursts();

        receiver.addListener (this);
        return receiver.connectToSocket (socket);
    }

private:
    // One tick of 128 instances can send a couple of thousand datagrams at once;
    // the system's default buffer holds a few hundred. A renderer that drops
    // them would hide what the plug-in sent, so the buffer is made large (root
    // may exceed the system's limit).
    void makeRoomForBursts()
    {
        constexpr int bytes = 16 * 1024 * 1024;
        const auto handle = socket.getRawSocketHandle();

        // Forcing the size needs a privilege. Without it the call returns non-zero and the
        // ordinary option is tried, which Linux cuts to its own limit; open() carries on with
        // whatever size results.
        if (setsockopt (handle, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof (bytes)) != 0)
            setsockopt (handle, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof (bytes));
    }

    // Runs on the receiver's own thread, and endpoints may call it at the same time, so record()
    // does its own locking.
    void oscMessageReceived (const juce::OSCMessage& message) override { owner.record (address, message); }

    InProcessRenderer& owner;
    const juce::String address;
    juce::DatagramSocket socket { false };
    // Declared after the socket and so destroyed before it, because the receiver reads from that
    // socket.
    juce::OSCReceiver receiver { "in-process renderer" };
};

InProcessRenderer::InProcessRenderer (const juce::StringArray& addresses, int portToListenOn, int portOfPlugin)
    : listenAddresses (addresses), listenPort (portToListenOn), pluginPort (portOfPlugin)
{
}

InProcessRenderer::~InProcessRenderer()
{
    stop();
}

bool InProcessRenderer::start()
{
    const std::lock_guard<std::mutex> guard (socketsLock);

    if (running)
        return true;

    for (const auto& address : listenAddresses)
    {
        endpoints.push_back (std::make_unique<Endpoint> (*this, address));

        if (! endpoints.back()->open (listenPort))
        {
            // Starting is all or nothing for the listeners: when the second address cannot be
            // bound, the first one is closed again.
            endpoints.clear();
            return false;
        }
    }

    running = sender.connect ("127.0.0.1", pluginPort);
    return running;
}

void InProcessRenderer::stop()
{
    const std::lock_guard<std::mutex> guard (socketsLock);
    // Ending the endpoints under this lock cannot deadlock with a message being recorded, as
    // record() takes only the other lock. Recorded arrivals and the sequence number outlive a
    // stop.
    endpoints.clear();
    sender.disconnect();
    running = false;
}

bool InProcessRenderer::send (const juce::OSCMessage& message)
{
    const std::lock_guard<std::mutex> guard (socketsLock);
    return running && sender.send (message);
}

void InProcessRenderer::record (const juce::String& localAddress, const juce::OSCMessage& message)
{
    Received arrival;

    for (const auto& argument : message)
    {
        // Arguments of other types are skipped and leave no gap in the list.
        if (argument.isFloat32())
            arrival.arguments.push_back (argument.getFloat32());
        else if (argument.isInt32())
            arrival.arguments.push_back (static_cast<float> (argument.getInt32()));
    }

    const std::lock_guard<std::mutex> guard (receivedLock);
    // The first arrival gets 1, which leaves 0 to mean none. Number and entry change under one
    // lock, so a search by number cannot miss an entry that is half stored.
    arrival.sequence = sequence.fetch_add (1) + 1;
    received[{ localAddress, message.getAddressPattern().toString() }] = std::move (arrival);
}

std::optional<InProcessRenderer::Received> InProcessRenderer::lastReceived (const juce::String& localAddress,
                                                                            const juce::String& oscAddress) const
{
    const std::lock_guard<std::mutex> guard (receivedLock);
    const auto found = received.find ({ localAddress, oscAddress });

    if (found == received.end())
        return std::nullopt;

    return found->second;
}

juce::StringArray InProcessRenderer::addressesReceivedAfter (std::uint64_t after) const
{
    juce::StringArray addresses;
    const std::lock_guard<std::mutex> guard (receivedLock);

    // Only the latest arrival per key is kept, which is enough: it carries the key's highest
    // number. An OSC address that came in at two local addresses is listed once.
    for (const auto& [key, arrival] : received)
        if (arrival.sequence > after)
            addresses.addIfNotAlreadyThere (key.second);

    return addresses;
}

bool InProcessRenderer::waitUntilQuiet (std::chrono::milliseconds quiet, std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto lastSeen = sequence.load();
    auto quietSince = std::chrono::steady_clock::now();

    while (std::chrono::steady_clock::now() < deadline)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        const auto now = std::chrono::steady_clock::now();

        // An arrival restarts the quiet time, which first counts from the call itself. With 150 ms
        // asked for and an arrival noticed after 100 ms, success comes after 250 ms at the
        // earliest.
        if (const auto current = sequence.load(); current != lastSeen)
        {
            lastSeen = current;
            quietSince = now;
        }
        else if (now - quietSince >= quiet)
        {
            return true;
        }
    }

    return false;
}

} // namespace cmachine::testing
