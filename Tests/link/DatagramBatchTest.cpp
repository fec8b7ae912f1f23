/*
 * Checks how a batch of OSC messages merges an older batch with a newer one, what gives way when
 * the room runs out, and that repeated use allocates nothing. The tests build messages as raw
 * bytes, add them to batches and read the result back as "address=value" text, so that order,
 * content and count can be compared at once. The table of merge cases covers small batches, and a
 * separate test fills batches beyond their limit.
 */
#include "AllocationCounter.h"

#include "transport/DatagramBatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cmachine;
using namespace cmachine::testing;

namespace
{
/** An OSC message to the address with one int argument. */
std::vector<std::uint8_t> message (const std::string& address, int value, std::size_t padding = 0)
{
    // The address is padded with at least one zero byte to a multiple of four: 8 characters take
    // 12 bytes. Extra padding goes between the address and the type tags, where contentsOf does
    // not look.
    std::vector<std::uint8_t> bytes (address.begin(), address.end());
    bytes.resize ((bytes.size() / 4 + 1) * 4 + padding, 0);
    bytes.insert (bytes.end(), { ',', 'i', 0, 0 });

    // Big-endian, as OSC wants it: 258 becomes 0, 0, 1, 2. The cast to unsigned keeps the shift
    // well defined for negative values.
    for (const auto shift : { 24, 16, 8, 0 })
        bytes.push_back (static_cast<std::uint8_t> (static_cast<std::uint32_t> (value) >> shift));

    return bytes;
}

struct Sent
{
    std::string address;
    int value;
};

DatagramBatch batchOf (const std::vector<Sent>& messages)
{
    DatagramBatch batch;

    for (const auto& sent : messages)
        EXPECT_TRUE (batch.add (message (sent.address, sent.value)));

    return batch;
}

/** Each message as "address=value". */
std::vector<std::string> contentsOf (const DatagramBatch& batch)
{
    std::vector<std::string> contents;

    for (std::size_t i = 0; i < batch.getCount(); ++i)
    {
        const auto view = batch.at (i);
        // Built from a bare pointer, the string ends at the first zero byte, which message()
        // guarantees after the address.
        const std::string address (reinterpret_cast<const char*> (view.data));
        // The value is the last four bytes whatever the padding before it, so the view must hold
        // at least four.
        contents.push_back (address + "=" + std::to_string (static_cast<std::int32_t> (view.u32 (view.size - 4))));
    }

    return contents;
}

// One row of the table. Messages of older before index olderFrom count as already sent: they must
// neither appear in merged nor be counted in replaced.
struct MergeCase
{
    const char* name;
    std::vector<Sent> older;
    std::size_t olderFrom;
    std::vector<Sent> newer;
    std::vector<std::string> merged;
    std::size_t replaced;
};

// googletest finds this through the argument's namespace and then prints a failing case by its
// name instead of its bytes.
void PrintTo (const MergeCase& c, std::ostream* os) { *os << c.name; }

const MergeCase mergeCases[] {
    // clang-format off
    { "a newer value replaces the older one of its address; the others go first",
      { { "/o/pos/1", 1 }, { "/o/width/1", 1 } }, 0, { { "/o/pos/1", 2 } },
      { "/o/width/1=1", "/o/pos/1=2" }, 1 },
    { "every older message of the address goes, however many there were",
      { { "/o/pos/1", 1 }, { "/o/width/1", 1 }, { "/o/pos/1", 3 } }, 0, { { "/o/pos/1", 2 } },
      { "/o/width/1=1", "/o/pos/1=2" }, 2 },
    { "the newer tick's messages of one address all stay",
      { { "/master/level", 1 } }, 0, { { "/master/level", 2 }, { "/master/level", 3 } },
      { "/master/level=2", "/master/level=3" }, 1 },
    { "an address that begins another one is not that one",
      { { "/o/pos/1", 1 } }, 0, { { "/o/pos/10", 2 } },
      { "/o/pos/1=1", "/o/pos/10=2" }, 0 },
    { "what already left is not merged",
      { { "/o/pos/1", 1 }, { "/o/pos/2", 1 } }, 1, { { "/o/pos/3", 2 } },
      { "/o/pos/2=1", "/o/pos/3=2" }, 0 },
    { "nothing older",
      {}, 0, { { "/o/pos/1", 2 } },
      { "/o/pos/1=2" }, 0 },
    // clang-format on
};

class DatagramBatchMerge : public ::testing::TestWithParam<MergeCase>
{
};
} // namespace

TEST_P (DatagramBatchMerge, KeepsTheLatestValueOfEachAddressInOrder)
{
    const auto& c = GetParam();
    const auto older = batchOf (c.older);
    const auto newer = batchOf (c.newer);
    DatagramBatch merged;
    // The result goes into a third batch, so both inputs stay as they were built.
    const auto outcome = merged.merge (older, c.olderFrom, newer);

    EXPECT_EQ (contentsOf (merged), c.merged);
    EXPECT_EQ (outcome.replaced, c.replaced);
    // These cases are far below the limit, so a message may disappear only because a newer one
    // replaced it.
    EXPECT_EQ (outcome.dropped, 0u);
}

INSTANTIATE_TEST_SUITE_P (Link, DatagramBatchMerge, ::testing::ValuesIn (mergeCases));

TEST (DatagramBatch, BeyondItsRoomTheOldestMessagesGiveWay)
{
    // Messages of about 4 KiB, each of an address of its own: two batches of
    // 200 take 1.6 MiB, more than a batch holds.
    constexpr int count = 200;
    // With it each message takes 4020 bytes: 12 for the address, 4000 of padding, 8 for the type
    // tags and the value.
    constexpr std::size_t padding = 4000;
    DatagramBatch older;
    DatagramBatch newer;

    for (int i = 0; i < count; ++i)
    {
        ASSERT_TRUE (older.add (message ("/older/" + std::to_string (i), i, padding)));
        ASSERT_TRUE (newer.add (message ("/newer/" + std::to_string (i), i, padding)));
    }

    DatagramBatch merged;
    const auto outcome = merged.merge (older, 0, newer);

    EXPECT_LE (merged.getBytes(), DatagramBatch::maxBytes);
    ASSERT_GT (outcome.dropped, 0u);
    // No address occurs twice, so nothing is replaced, and what is missing from the 400 messages
    // must have been dropped.
    EXPECT_EQ (merged.getCount(), 2 * count - outcome.dropped) << "only as many as needed give way";

    const auto contents = contentsOf (merged);
    // Numbering starts at 0, so after k drops the first survivor is number k. This also fails if
    // all 200 older ones went, since a newer one would then be in front.
    EXPECT_EQ (contents.front(), "/older/" + std::to_string (outcome.dropped) + "=" + std::to_string (outcome.dropped)) << "the oldest went";
    EXPECT_EQ (contents.back(), "/newer/" + std::to_string (count - 1) + "=" + std::to_string (count - 1)) << "every newer one stays";

    DatagramBatch full;

    // Ends at the first refusal, so the loop relies on add() returning false once there is no
    // room.
    while (full.add (message ("/fill", 0, padding)))
        continue;

    EXPECT_GT (full.getBytes() + message ("/fill", 0, padding).size(), DatagramBatch::maxBytes) << "refused only once full";
    EXPECT_FALSE (full.add ({})) << "an empty message";
}

TEST (DatagramBatch, AddingAndMergingAsMuchAsBeforeAllocatesNothing)
{
    DatagramBatch older;
    DatagramBatch newer;
    DatagramBatch merged;
    // Both messages are built outside the round, because building one allocates.
    const auto position = message ("/cm/plugin/obj/pos/xyz/7", 1);
    const auto width = message ("/cm/plugin/obj/render/width/7", 1);

    const auto round = [&] {
        older.clear();
        newer.clear();

        for (int i = 0; i < 100; ++i)
        {
            older.add (position);
            older.add (width);
            newer.add (position);
        }

        // The round does not clear merged: the final count of 200 holds only if merge() starts
        // afresh each time. Of the 200 older messages the 100 positions are replaced and the 100
        // widths stay, then the 100 newer positions follow.
        merged.merge (older, 0, newer);
    };

    // The first round lets the batches grow to their size; the counter is made after it, so this
    // growth is not counted.
    round();
    const AllocationCounter allocations;

    for (int i = 0; i < 100; ++i)
        round();

    EXPECT_EQ (allocations.getCount(), 0u);
    EXPECT_EQ (merged.getCount(), 200u);
}
