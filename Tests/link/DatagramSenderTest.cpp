/*
 * Drives the sender against a network in memory that can block a send, take a limited number of
 * datagrams and record what arrives. A test posts messages, hands them over as one tick, and waits
 * until they are sent before it looks at the arrivals. The sending runs beside the test's thread,
 * so the fake shares its state under one lock and lets a test wait for a send to reach a known
 * point. Host names are resolved through look-ups that the test answers itself.
 */
#include "AllocationCounter.h"
#include "FakeHostLookups.h"

#include "discovery/SocketAddress.h"
#include "transport/DatagramSender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace cmachine;
using namespace cmachine::testing;

namespace
{
using namespace std::chrono_literals;

std::vector<std::uint8_t> message (const std::string& address, int value)
{
    std::vector<std::uint8_t> bytes (address.begin(), address.end());
    // A 24-character address such as "/cm/plugin/obj/pos/xyz/1" takes 28 bytes with its
    // terminating zeros, so the whole message takes 36.
    bytes.resize ((bytes.size() / 4 + 1) * 4, 0);
    bytes.insert (bytes.end(), { ',', 'i', 0, 0 });

    for (const auto shift : { 24, 16, 8, 0 })
        bytes.push_back (static_cast<std::uint8_t> (static_cast<std::uint32_t> (value) >> shift));

    return bytes;
}

// Reads the address up to its first zero byte and the value from the last four bytes; it fits only
// messages laid out as message() does.
std::string describe (ByteView view)
{
    return std::string (reinterpret_cast<const char*> (view.data)) + "=" + std::to_string (static_cast<std::int32_t> (view.u32 (view.size - 4)));
}

/** Where the fake sockets send: what arrived, in order, and the faults the
    test injects. Every socket that a sender opens sends here. */
class FakeNetwork
{
public:
    // One datagram as it was sent. The address is in network byte order, the port is a plain
    // number, and the bytes are a copy, because the views passed to send() point into memory the
    // fake does not own.
    struct Arrival
    {
        std::uint32_t address;
        std::uint16_t port;
        std::vector<std::uint8_t> bytes;
    };

    // Keeps only a reference to the network, which must therefore outlive the sender: the tests
    // declare the network first.
    class Socket : public SendingSocket
    {
    public:
        explicit Socket (FakeNetwork& networkToUse) : network (networkToUse) {}

        // Takes as many datagrams as there is room for and reports the rest as blocked: with room
        // for 3 and 5 offered, 3 arrive, wouldBlock is set and the room is 0.
        Outcome send (const SocketAddress& destination, const ByteView* datagrams, std::size_t count) override
        {
            std::unique_lock<std::mutex> guard (network.lock);
            // Counted and announced before the wait below, so that a test can tell that a send has
            // begun and is held up.
            ++network.callsInProgress;
            network.changed.notify_all();
            // A stalled interface: the send blocks.
            network.changed.wait (guard, [this] { return ! network.stalled; });
            --network.callsInProgress;

            Outcome outcome;
            outcome.sent = std::min (count, network.room);
            outcome.wouldBlock = outcome.sent < count;
            network.room -= outcome.sent;
            // Records how many datagrams were offered, not how many were taken.
            network.callSizes.push_back (count);

            for (std::size_t i = 0; i < outcome.sent; ++i)
                network.arrivals.push_back ({ destination.ipv4Address(), destination.port(), { datagrams[i].data, datagrams[i].data + datagrams[i].size } });

            // Comes after the arrivals are stored and the room is reduced, so a test woken by it
            // sees the finished call.
            network.changed.notify_all();
            return outcome;
        }

        // Returns after a millisecond whether or not there is room; the next send() finds out.
        // That is why limitRoom() need not wake anyone.
        void waitUntilWritable (int) override { std::this_thread::sleep_for (1ms); }

    private:
        FakeNetwork& network;
    };

    // The returned function counts each socket it opens, which shows whether a new target led to a
    // new socket. It captures this network by pointer.
    DatagramSender::SocketOpener opener()
    {
        return [this] {
            const std::lock_guard<std::mutex> guard (lock);
            ++socketsOpened;
            return std::make_unique<Socket> (*this);
        };
    }

    void stall()
    {
        const std::lock_guard<std::mutex> guard (lock);
        stalled = true;
    }

    // The lock is given up before the notification, so a woken send does not run into it at once.
    void release()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            stalled = false;
        }

        changed.notify_all();
    }

    /** From now on the network takes only this many more datagrams. */
    void limitRoom (std::size_t datagrams)
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Sets the room rather than adding to it, and each send uses it up; SIZE_MAX lifts the
        // limit.
        room = datagrams;
    }

    bool waitForBlockedSend()
    {
        std::unique_lock<std::mutex> guard (lock);
        // Without a stall send() holds the lock from counting itself in to counting itself out, so
        // a count above zero can be seen here only while a send is held up by stall().
        return changed.wait_for (guard, 2s, [this] { return callsInProgress > 0; });
    }

    bool waitForWouldBlock()
    {
        std::unique_lock<std::mutex> guard (lock);
        // Requires a call as well as used-up room, so a limit of 0 set before anything was sent
        // would not count.
        return changed.wait_for (guard, 2s, [this] { return room == 0 && ! callSizes.empty(); });
    }

    std::vector<std::string> arrivedMessages()
    {
        const std::lock_guard<std::mutex> guard (lock);
        std::vector<std::string> messages;

        for (const auto& arrival : arrivals)
            messages.push_back (describe ({ arrival.bytes.data(), arrival.bytes.size() }));

        return messages;
    }

    std::vector<Arrival> takeArrivals()
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Leaves the list empty, so a later call returns only what has arrived since.
        return std::exchange (arrivals, {});
    }

    // The sockets and the methods above hold it while they touch the members below.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Arrival> arrivals;
    std::vector<std::size_t> callSizes;
    std::size_t room = SIZE_MAX;
    int callsInProgress = 0;
    int socketsOpened = 0;
    bool stalled = false;
};

// Only queues the messages: they stay with the sender until the test calls handOver(). Every post
// must be accepted, so a target has to be set first.
void postAll (DatagramSender& sender, const std::vector<std::string>& addresses, int value)
{
    for (const auto& address : addresses)
        EXPECT_TRUE (sender.post (message (address, value)));
}

// Object numbers start at 1. Up to 9999 objects the addresses have 24 to 27 characters, so each
// message takes the same 36 bytes.
std::vector<std::string> objects (int count)
{
    std::vector<std::string> addresses;

    for (int i = 1; i <= count; ++i)
        addresses.push_back ("/cm/plugin/obj/pos/xyz/" + std::to_string (i));

    return addresses;
}

// The texts that describe() gives for these messages, in the same order.
std::vector<std::string> withValue (const std::vector<std::string>& addresses, int value)
{
    std::vector<std::string> messages;

    for (const auto& address : addresses)
        messages.push_back (address + "=" + std::to_string (value));

    return messages;
}
} // namespace

TEST (DatagramSender, ATicksMessagesLeaveInTheirOrderAfterItsHandOverInBatches)
{
    FakeNetwork network;
    DatagramSender sender ("cm test out", network.opener());
    sender.setTarget ("10.0.0.1", 5341);
    const auto addresses = objects (150);
    postAll (sender, addresses, 1);

    // Gives the sending thread time to send too early, if it were to.
    std::this_thread::sleep_for (20ms);
    EXPECT_TRUE (network.arrivedMessages().empty()) << "nothing leaves before the tick hands it over";

    sender.handOver();
    ASSERT_TRUE (sender.waitUntilSent (2s));
    const auto arrivals = network.takeArrivals();
    ASSERT_EQ (arrivals.size(), addresses.size());
    EXPECT_EQ (arrivals.front().address, networkOrder (10, 0, 0, 1));
    EXPECT_EQ (arrivals.front().port, 5341);

    std::vector<std::string> arrived;

    for (const auto& arrival : arrivals)
        arrived.push_back (describe ({ arrival.bytes.data(), arrival.bytes.size() }));

    EXPECT_EQ (arrived, withValue (addresses, 1));
    // Without bundling each message is a datagram of its own, and one call takes at most 64 of
    // them: 150 leave as 64, 64 and 22.
    EXPECT_EQ (network.callSizes, (std::vector<std::size_t> { 64, 64, 22 }));
    EXPECT_EQ (sender.getStatistics().sent, addresses.size());
}

TEST (DatagramSender, AStalledSendKeepsOneTicksWorthWaitingAndTheNewestValuesWin)
{
    FakeNetwork network;
    DatagramSender sender ("cm test out", network.opener());
    sender.setTarget ("10.0.0.1", 5341);
    const auto addresses = objects (8);
    network.stall();

    postAll (sender, addresses, 0);
    sender.handOver();
    // Tick 0 must be inside send() before more ticks follow. Were it still waiting, tick 1 would
    // replace its values, and both the count and the expected arrivals would differ.
    ASSERT_TRUE (network.waitForBlockedSend());

    // 8 messages of 36 bytes make 288, so the limit checked below is 576 bytes, however many ticks
    // pass.
    const auto tickBytes = 8 * message (addresses.front(), 0).size();
    std::size_t mostWaiting = 0;
    constexpr int ticks = 200;

    for (int tick = 1; tick <= ticks; ++tick)
    {
        postAll (sender, addresses, tick);
        sender.handOver();
        mostWaiting = std::max (mostWaiting, sender.getWaitingBytes());
    }

    EXPECT_LE (mostWaiting, 2 * tickBytes) << "the tick being sent and the newest one";
    // Tick 1 finds nothing waiting behind the blocked send and replaces nothing. Each of the ticks
    // 2 to 200 replaces the 8 messages of the one before: 8 * 199 = 1592.
    EXPECT_EQ (sender.getStatistics().replaced, 8u * (ticks - 1));

    network.release();
    ASSERT_TRUE (sender.waitUntilSent (2s));
    // The values of tick 0 arrive as well, since they had already been passed to send(); of the
    // later ticks only the last one arrives.
    auto expected = withValue (addresses, 0);
    const auto newest = withValue (addresses, ticks);
    expected.insert (expected.end(), newest.begin(), newest.end());
    EXPECT_EQ (network.arrivedMessages(), expected);
}

TEST (DatagramSender, WhatAFullSocketHeldBackGoesFirstUnlessANewerValueReplacesIt)
{
    FakeNetwork network;
    DatagramSender sender ("cm test out", network.opener());
    sender.setTarget ("10.0.0.1", 5341);
    network.limitRoom (3);

    postAll (sender, { "/a", "/b", "/c", "/d", "/e" }, 1);
    sender.handOver();
    // Makes sure that the second tick meets a partly sent first one: /a, /b and /c have gone, /d
    // and /e are held back.
    ASSERT_TRUE (network.waitForWouldBlock());

    postAll (sender, { "/d", "/f" }, 2);
    sender.handOver();
    EXPECT_FALSE (sender.waitUntilSent (30ms)) << "the socket is still full";

    network.limitRoom (SIZE_MAX);
    ASSERT_TRUE (sender.waitUntilSent (2s));
    // The old /d gives way to the new one, which takes its place among the newer messages, so /e
    // moves ahead of it.
    EXPECT_EQ (network.arrivedMessages(), (std::vector<std::string> { "/a=1", "/b=1", "/c=1", "/e=1", "/d=2", "/f=2" }));
    EXPECT_EQ (sender.getStatistics().replaced, 1u);
}

TEST (DatagramSender, WithBundlingEachRunOfMessagesLeavesInBundlesOfOnePacket)
{
    FakeNetwork network;
    DatagramSender sender ("cm test out", network.opener());
    // The third argument turns bundling on.
    sender.setTarget ("10.0.0.1", 4001, true);
    const auto addresses = objects (100);
    postAll (sender, addresses, 5);
    // Larger than a bundle holds: it goes alone, in its place.
    std::vector<std::uint8_t> large (OscBundleWriter::largestBundle, 'x');
    // Writes a padded address and the type tags, 12 bytes in all, over the start of the filler. As
    // a message of the largest bundle's size it leaves no room for the bundle's header and its own
    // size field.
    std::memcpy (large.data(), "/large\0\0,i\0\0", 12);
    ASSERT_TRUE (sender.post (large));
    postAll (sender, { "/after" }, 6);
    sender.handOver();
    ASSERT_TRUE (sender.waitUntilSent (2s));

    std::vector<std::string> unpacked;
    std::size_t bundles = 0;

    for (const auto& arrival : network.takeArrivals())
    {
        const ByteView datagram { arrival.bytes.data(), arrival.bytes.size() };

        // Compares eight bytes, including the zero that ends "#bundle". Anything else is a bare
        // message, of which only the address is kept, because the large one ends in filler and not
        // in a value.
        if (arrival.bytes.size() < 8 || std::memcmp (datagram.data, "#bundle", 8) != 0)
        {
            unpacked.push_back (std::string (reinterpret_cast<const char*> (datagram.data)));
            continue;
        }

        ++bundles;
        EXPECT_LE (datagram.size, OscBundleWriter::largestBundle);

        // After the header each element is a four-byte size followed by the message. With messages
        // of 36 bytes the positions go 16, 56, 96 and so on.
        for (std::size_t at = OscBundleWriter::headerSize; at + 4 <= datagram.size;)
        {
            const auto size = datagram.u32 (at);
            unpacked.push_back (describe ({ datagram.data + at + 4, size }));
            at += 4 + size;
        }
    }

    auto expected = withValue (addresses, 5);
    expected.push_back ("/large");
    expected.push_back ("/after=6");
    EXPECT_EQ (unpacked, expected);
    // 100 messages of 36 bytes and their sizes: 34 to a bundle.
    EXPECT_EQ (bundles, 4u);
}

TEST (DatagramSender, ANewTargetGetsANewSocketAndNothingThatWaitedForTheFormerOne)
{
    FakeNetwork network;
    DatagramSender sender ("cm test out", network.opener());
    sender.setTarget ("10.0.0.1", 5341);
    network.stall();
    postAll (sender, { "/sent" }, 1);
    sender.handOver();
    // Without this wait /sent might still be queued when the target changes, and would be dropped
    // along with /waiting.
    ASSERT_TRUE (network.waitForBlockedSend());
    postAll (sender, { "/waiting" }, 1);
    sender.handOver();

    // The send to the former target is still blocked here and is released only afterwards, so
    // setTarget() must return without waiting for it, or the test would hang.
    sender.setTarget ("10.0.0.2", 5341);
    network.release();
    postAll (sender, { "/new" }, 2);
    sender.handOver();
    ASSERT_TRUE (sender.waitUntilSent (2s));

    const auto arrivals = network.takeArrivals();
    ASSERT_EQ (arrivals.size(), 2u);
    EXPECT_EQ (describe ({ arrivals[0].bytes.data(), arrivals[0].bytes.size() }), "/sent=1") << "what was on its way";
    EXPECT_EQ (arrivals[0].address, networkOrder (10, 0, 0, 1));
    EXPECT_EQ (describe ({ arrivals[1].bytes.data(), arrivals[1].bytes.size() }), "/new=2");
    EXPECT_EQ (arrivals[1].address, networkOrder (10, 0, 0, 2));
    // That is /waiting, which was handed over but had not reached a socket.
    EXPECT_EQ (sender.getStatistics().dropped, 1u);
    EXPECT_EQ (network.socketsOpened, 2);

    // An empty host with port 0 takes the target away, and post() then refuses messages.
    sender.setTarget ({}, 0);
    EXPECT_FALSE (sender.post (message ("/none", 0))) << "no target";
}

namespace
{
// Polls about once a millisecond. The condition is checked before the deadline, so it runs at
// least once, and it may run many times: what it does must bear repeating.
template <typename Condition>
bool within (std::chrono::milliseconds limit, Condition&& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (1ms);
    }

    return true;
}
} // namespace

TEST (DatagramSender, WhatGoesToAHostNameWaitsForItsAddressAndIsDroppedWhenItIsNotFound)
{
    FakeNetwork network;
    FakeHostLookups lookups;
    DatagramSender sender ("cm test out", network.opener(), lookups.starter());
    sender.setTarget ("renderer.example", 5341);
    postAll (sender, { "/early" }, 1);
    sender.handOver();

    // The message is accepted and handed over although the address is not known yet; it is held
    // back rather than dropped.
    EXPECT_FALSE (sender.waitUntilSent (50ms)) << "waits for the name server";
    lookups.answer ("renderer.example", HostLookup::Outcome::found, networkOrder (10, 9, 8, 7));
    ASSERT_TRUE (sender.waitUntilSent (2s));

    const auto arrivals = network.takeArrivals();
    ASSERT_EQ (arrivals.size(), 1u);
    EXPECT_EQ (arrivals[0].address, networkOrder (10, 9, 8, 7));
    EXPECT_EQ (arrivals[0].port, 5341);
    EXPECT_EQ (sender.getResolution().address, networkOrder (10, 9, 8, 7));

    sender.setTarget ("gone.example", 5341);
    postAll (sender, { "/lost" }, 1);
    sender.handOver();
    lookups.answer ("gone.example", HostLookup::Outcome::failed);

    // True here means that nothing is waiting any more, not that the message went out: it was
    // dropped, as the empty arrivals and the count below confirm.
    EXPECT_TRUE (sender.waitUntilSent (2s)) << "given up";
    // The refusal may come a little after the failed answer, hence the polling; every poll is a
    // real post.
    EXPECT_TRUE (within (2s, [&] { return ! sender.post (message ("/refused", 1)); })) << "refused while the failure is kept";
    EXPECT_TRUE (network.takeArrivals().empty());
    EXPECT_EQ (sender.getStatistics().dropped, 1u);
    EXPECT_EQ (sender.getResolution().address, 0u);
    // One look-up for each of the two names: posting and handing over again started no others.
    EXPECT_EQ (lookups.started, 2);
}

TEST (DatagramSender, EndsAtOnceWhileANameServerNeverAnswers)
{
    FakeNetwork network;
    FakeHostLookups lookups;
    const auto start = std::chrono::steady_clock::now();

    {
        // The inner block destroys the sender while its look-up is unanswered; the network and the
        // look-ups are declared outside because they must outlive it.
        DatagramSender sender ("cm test out", network.opener(), lookups.starter());
        sender.setTarget ("silent.example", 5341);
        postAll (sender, { "/waiting" }, 1);
        sender.handOver();
        // Without this the sender could end before it had started a look-up, and there would be
        // nothing to drop.
        ASSERT_TRUE (within (2s, [&] { return lookups.started == 1; }));
    }

    EXPECT_LT (std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ (lookups.dropped, 1) << "the look-up was dropped, not waited for";
}

TEST (DatagramSender, ASteadyTickAllocatesNothing)
{
    FakeNetwork network;
    DatagramSender sender ("cm test out", network.opener());
    sender.setTarget ("10.0.0.1", 5341);
    const auto addresses = objects (128);
    // Built beforehand, since making a message allocates and would be counted as the sender's.
    std::vector<std::vector<std::uint8_t>> messages;

    for (const auto& address : addresses)
        messages.push_back (message (address, 1));

    // Waits for the tick to be sent, so that each one starts with nothing left over from the one
    // before.
    const auto tick = [&] {
        for (const auto& bytes : messages)
            sender.post (bytes);

        sender.handOver();
        return sender.waitUntilSent (2s);
    };

    // The first ticks may allocate while the buffers grow to their size and the socket is opened;
    // the counter starts only afterwards.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (tick());

    const AllocationCounter allocations;

    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE (tick());

    // The fake network allocates for every arrival, but it does so on the thread that calls
    // send(), which this count leaves out.
    EXPECT_EQ (allocations.getCount(), 0u) << "on the tick's thread";
}

TEST (DatagramSender, EveryMessageIsSentReplacedOrDroppedWhileTheTargetChangesFromAnotherThread)
{
    // As discovery moves the link from its own thread while the ticks run.
    FakeNetwork network;
    DatagramSender sender ("cm test out", network.opener());
    sender.setTarget ("10.0.0.1", 5341);
    const auto addresses = objects (10);
    std::atomic<bool> ticking { true };
    // Needs no atomic: only the ticking thread writes it, and it is read after that thread has
    // been joined.
    std::uint64_t accepted = 0;

    std::thread ticks ([&] {
        for (int tick = 0; tick < 500; ++tick)
        {
            for (const auto& address : addresses)
                accepted += sender.post (message (address, tick)) ? 1u : 0u;

            sender.handOver();
        }

        ticking = false;
    });

    // Switches between the two addresses as fast as it can until the ticks end, so changes fall
    // between posts, hand-overs and sends alike.
    for (int i = 0; ticking; ++i)
        sender.setTarget (i % 2 == 0 ? "10.0.0.2" : "10.0.0.1", 5341);

    ticks.join();
    ASSERT_TRUE (sender.waitUntilSent (2s));
    const auto statistics = sender.getStatistics();
    // No accepted message may go missing or be counted twice, whichever target it was meant for.
    // How the total splits up depends on timing, so only the sum is checked.
    EXPECT_EQ (statistics.sent + statistics.replaced + statistics.dropped, accepted);
    // Holds because bundling is off: one message is one datagram.
    EXPECT_EQ (statistics.sent, network.takeArrivals().size());
    EXPECT_EQ (statistics.failed, 0u);
}
