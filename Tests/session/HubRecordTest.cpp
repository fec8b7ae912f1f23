/*
 * Pins the one-line text form of a HubRecord from both sides. The first test compares the written
 * text with a literal line and reads it back; the second feeds the reader damaged variants of that
 * same line. A change to the layout therefore has to be made in the writer, the reader and these
 * literals together.
 */
#include "session/HubRecord.h"

#include <gtest/gtest.h>

using namespace cmachine;

TEST (HubRecord, ReadsBackWhatItWrites)
{
    HubRecord record;
    record.epoch = 7;
    // The leading zero shows that the token is padded to 16 digits.
    record.token = 0x0123456789abcdefull;
    record.port = 40123;
    record.processId = 4242;

    // Gives f0 to ff for the 16 bytes. Each has its top bit set, so a byte widened as a signed
    // char would show up as extra digits.
    for (std::size_t index = 0; index < record.key.size(); ++index)
        record.key[index] = static_cast<std::uint8_t> (0xf0 + index);

    const auto text = record.toText();
    // Compared literally, since a round trip alone would still pass if writer and reader changed
    // in the same way.
    EXPECT_EQ (text, "corvanth-ruvirev-session 1 7 0123456789abcdef 40123 4242 f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff\n");

    const auto read = HubRecord::fromText (text);
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->epoch, 7u);
    EXPECT_EQ (read->token, record.token);
    EXPECT_EQ (read->port, 40123);
    EXPECT_EQ (read->processId, 4242u);
    EXPECT_EQ (read->key, record.key);
}

TEST (HubRecord, RefusesAnythingButOneWholeLine)
{
    const std::string key = "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";
    // Apart from the empty text, each case departs from the valid line in one respect, so a
    // refusal points to one rule. The epoch of twenty nines is too large for 64 bits.
    const char* cases[] = {
        "",
        "corvanth-ruvirev-session 1 7 0123456789abcdef 40123 4242 f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",   // no end of line
        "corvanth-ruvirev-session 2 7 0123456789abcdef 40123 4242 f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff\n", // another version
        "corvanth-ruvirev-session 1 7 0123456789abcdef 65536 4242 f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff\n", // port out of range
        "corvanth-ruvirev-session 1 7 0123456789abcdef 0 4242 f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff\n",     // no port
        "corvanth-ruvirev-session 1 7 0000000000000000 40123 4242 f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff\n", // no token
        "corvanth-ruvirev-session 1 7 0123456789ABCDEF 40123 4242 f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff\n", // upper case
        "corvanth-ruvirev-session 1 7 0123456789abcdef 40123 4242 f0f1f2f3\n",                         // short key
        "corvanth-ruvirev-session 1 -7 0123456789abcdef 40123 4242 f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff\n",
        "corvanth-ruvirev-session 1 7 0123456789abcdef 40123 4242 f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff extra\n",
        "corvanth-ruvirev-session  1 7 0123456789abcdef 40123 4242 f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff\n",
        "corvanth-ruvirev-session 1 99999999999999999999 0123456789abcdef 40123 4242 f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff\n",
    };

    for (const auto* text : cases)
        EXPECT_FALSE (HubRecord::fromText (text).has_value()) << text;
}
