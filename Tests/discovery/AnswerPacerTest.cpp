/*
 * Checks which answers a pacer lets out, and to whom. beginMessage gives it the link, sender,
 * arrival time and size of an incoming message, and the admit calls that follow belong to that
 * message. admit returns the destination to use, which may be the group instead of the querier
 * asked for, or nothing. Its limits are a pace for group answers, one answer of a kind per message
 * and destination, a byte budget towards an mDNS querier, and an allowance for each address.
 * Arrival times are handed in, so no test has to sleep.
 */
#include "SocketAddressText.h"

#include "discovery/AnswerPacer.h"

#include <gtest/gtest.h>

#include <optional>

using namespace cmachine;
using namespace std::chrono_literals;

namespace
{
constexpr auto service = AnswerKind::service;
constexpr auto enumeration = AnswerKind::enumeration;
constexpr auto group = AnswerDestination::group;
constexpr auto querier = AnswerDestination::querier;
constexpr auto legacyQuerier = AnswerDestination::legacyQuerier;

SocketAddress sender (const char* text) { return addressOf (text, 5353); }

// The steps below hold references to these senders, so they have to be named objects that outlive
// the tables, not temporaries made in a row.
const auto querierV4 = sender ("192.168.1.20");
const auto querierV6 = sender ("fe80::20");

struct Step
{
    const char* description;
    unsigned interfaceIndex;
    const SocketAddress& from;
    std::chrono::milliseconds arrival;
    AnswerKind kind;
    AnswerDestination destination;
    // True means admitted to the destination asked for, false means not admitted at all; a
    // redirect to the group cannot be written in this table.
    bool admitted;
};

TEST (AnswerPacer, AnswersTheGroupOfEachLinkAndFamilyAtMostOncePerSecondForEachKind)
{
    // Each step is a message of its own, large enough for any answer.
    const std::vector<Step> steps {
        // clang-format off
        { "first group answer on link 1", 1, querierV4, 0ms, service, group, true },
        { "the same answer on link 1 within the second", 1, querierV4, 999ms, service, group, false },
        { "the same answer on link 2", 2, querierV4, 999ms, service, group, true },
        { "another kind on link 1", 1, querierV4, 999ms, enumeration, group, true },
        { "the IPv6 group of link 1", 1, querierV6, 999ms, service, group, true },
        { "the IPv6 group again within the second", 1, querierV6, 999ms, service, group, false },
        { "straight to a querier is not paced", 1, querierV4, 999ms, service, querier, true },
        { "a second after the first", 1, querierV4, 1000ms, service, group, true },
        { "link unknown counts as a link of its own", 0, querierV4, 1000ms, service, group, true },
        // clang-format on
    };

    // One pacer sees the steps in order, and a step depends on what was admitted before it: 999 ms
    // after the first answer is too early, 1000 ms is enough.
    AnswerPacer pacer;
    const auto start = AnswerPacer::Clock::now();

    for (const auto& step : steps)
    {
        pacer.beginMessage ({ step.interfaceIndex, step.from, start + step.arrival, 2048 });
        const auto admitted = pacer.admit (step.kind, step.destination, 150);
        EXPECT_EQ (admitted, step.admitted ? std::optional (step.destination) : std::nullopt) << step.description;
    }
}

TEST (AnswerPacer, QuestionsOverIPv6LeaveTheIPv4GroupItsAnswers)
{
    // An IPv6 question every 100 ms, and an IPv4 one every second, on one link.
    AnswerPacer pacer;
    const auto start = AnswerPacer::Clock::now();
    int ipv4Answers = 0;

    // 50 ticks of 100 ms make five seconds, with IPv4 questions at ticks 5, 15, 25, 35 and 45,
    // exactly a second apart.
    for (int tick = 0; tick < 50; ++tick)
    {
        const auto at = start + tick * 100ms;
        pacer.beginMessage ({ 1, querierV6, at, 40 });
        // If both families shared one count, the IPv6 answers at ticks 0, 10, 20 and so on would
        // block each IPv4 one halfway between, and the total would be 0.
        pacer.admit (service, group, 0);

        if (tick % 10 == 5)
        {
            pacer.beginMessage ({ 1, querierV4, at, 40 });
            ipv4Answers += pacer.admit (service, group, 0).has_value() ? 1 : 0;
        }
    }

    EXPECT_EQ (ipv4Answers, 5);
}

struct Answer
{
    const char* description;
    AnswerKind kind;
    AnswerDestination asked;
    // The bytes the answer would take if sent straight to the querier; rows that ask for the group
    // have 0.
    std::size_t straightSize;
    // Where the answer goes in the end. One for an mDNS querier may turn to the group; empty means
    // it goes nowhere.
    std::optional<AnswerDestination> admittedTo;
};

struct MessageCase
{
    const char* description;
    // The bytes that answers to an mDNS querier may reach together; a legacy querier's answer is
    // not held to it.
    std::size_t messageSize;
    std::vector<Answer> answers; // in the order the message draws them
};

/** Names the case in test names and failure messages. */
void PrintTo (const MessageCase& testCase, std::ostream* stream) { *stream << testCase.description; }

class OneMessage : public ::testing::TestWithParam<MessageCase>
{
};

TEST_P (OneMessage, DrawsEachAnswerOnceAndNoMoreBytesToAnMdnsQuerierThanItHolds)
{
    AnswerPacer pacer;
    // The message begins only once, so each row meets the bytes and destinations already used by
    // the rows before it. Changing the order of the rows changes the results.
    pacer.beginMessage ({ 3, querierV4, AnswerPacer::Clock::now(), GetParam().messageSize });

    for (const auto& answer : GetParam().answers)
        EXPECT_EQ (pacer.admit (answer.kind, answer.asked, answer.straightSize), answer.admittedTo) << answer.description;
}

constexpr std::optional<AnswerDestination> nowhere;

// The sizes sit on the edge: 150 + 106 is 256 and fits, while 150 + 107 is 257 and turns to the
// group. Once the group has been answered, an answer too large for the querier is dropped, as the
// querier can hear the group's. The first case draws three straight answers, as many as one
// address gets at once, so a fourth there would meet that limit too.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    OneMessage,
    ::testing::Values (
        // clang-format off
        MessageCase { "each kind and destination once",
                      2048,
                      { { "first", service, legacyQuerier, 150, legacyQuerier },
                        { "again", service, legacyQuerier, 150, nowhere },
                        { "another kind", enumeration, legacyQuerier, 80, legacyQuerier },
                        { "another destination", service, querier, 150, querier },
                        { "that destination again", service, querier, 150, nowhere },
                        { "the group", service, group, 0, group },
                        { "the group again", service, group, 0, nowhere } } },
        MessageCase { "an answer as large as the message",
                      150,
                      { { "fits exactly", service, querier, 150, querier },
                        { "nothing left for another: the group hears it", enumeration, querier, 1, group } } },
        MessageCase { "an mDNS querier's answer larger than the message",
                      38,
                      { { "goes to the group", service, querier, 39, group },
                        { "asked again, once is enough", service, querier, 39, nowhere },
                        { "asked of the group, it has been answered", service, group, 0, nowhere } } },
        MessageCase { "the group answered before the mDNS querier's answer is too large",
                      38,
                      { { "the group", service, group, 0, group },
                        { "then too large for the querier", service, querier, 39, nowhere } } },
        MessageCase { "a legacy querier's answer larger than the message",
                      38,
                      { { "goes straight back all the same: it hears nothing else", service, legacyQuerier, 150, legacyQuerier },
                        { "the group may still be answered", service, group, 0, group } } },
        MessageCase { "answers to an mDNS querier together larger than the message",
                      256,
                      { { "the first fits", service, querier, 150, querier },
                        { "the second would pass the message's size: the group hears it", enumeration, querier, 107, group } } },
        MessageCase { "a smaller second answer to an mDNS querier",
                      256,
                      { { "the first fits", service, querier, 150, querier },
                        { "so does the second", enumeration, querier, 106, querier } } }));
// clang-format on

TEST (AnswerPacer, ANewMessageStartsAfresh)
{
    AnswerPacer pacer;
    const auto start = AnswerPacer::Clock::now();
    pacer.beginMessage ({ 3, querierV4, start, 150 });
    // This uses up both the 150 bytes and the one service answer to the querier, so the same call
    // below can succeed only if beginMessage resets them.
    ASSERT_EQ (pacer.admit (service, querier, 150), querier);

    pacer.beginMessage ({ 3, querierV4, start, 150 });
    EXPECT_EQ (pacer.admit (service, querier, 150), querier);
}

struct StraightStep
{
    const char* description;
    const SocketAddress& from;
    std::chrono::milliseconds arrival;
    AnswerDestination asked;
    std::optional<AnswerDestination> admittedTo;
};

TEST (AnswerPacer, WhatGoesStraightToOneAddressIsRateLimitedWhateverTheMessages)
{
    // Declared ahead of the steps because a row keeps a reference to it.
    const auto other = sender ("192.168.1.21");
    // Three straight answers go out at once, then one more about every third of a second: by 340
    // ms one has come back, not two. A refused legacy answer is dropped, whereas the mDNS
    // querier's turns to the group, which has not been answered on this link yet.
    const std::vector<StraightStep> steps {
        // clang-format off
        { "a legacy querier", querierV4, 0ms, legacyQuerier, legacyQuerier },
        { "again at once", querierV4, 0ms, legacyQuerier, legacyQuerier },
        { "a third time", querierV4, 0ms, legacyQuerier, legacyQuerier },
        { "a fourth time within the second", querierV4, 10ms, legacyQuerier, nowhere },
        { "an mDNS querier at the same address: the group instead", querierV4, 20ms, querier, group },
        { "another address", other, 30ms, legacyQuerier, legacyQuerier },
        { "the first address a third of a second on", querierV4, 340ms, legacyQuerier, legacyQuerier },
        { "but not twice", querierV4, 340ms, legacyQuerier, nowhere },
        // clang-format on
    };

    AnswerPacer pacer;
    const auto start = AnswerPacer::Clock::now();

    for (const auto& step : steps)
    {
        // Each step is a message of its own, so neither the rule of one answer per message nor the
        // byte budget can be what refuses it.
        pacer.beginMessage ({ 1, step.from, start + step.arrival, 2048 });
        EXPECT_EQ (pacer.admit (service, step.asked, 150), step.admittedTo) << step.description;
    }
}
} // namespace
