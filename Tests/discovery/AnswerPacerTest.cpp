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

struct Step
{
    const char* description;
    unsigned interfaceIndex;
    std::chrono::milliseconds arrival;
    AnswerKind kind;
    AnswerDestination destination;
    bool admitted;
};

TEST (AnswerPacer, AnswersTheGroupOfEachLinkAtMostOncePerSecondForEachKind)
{
    // Each step is a message of its own, large enough for any answer.
    const std::vector<Step> steps {
        // clang-format off
        { "first group answer on link 1", 1, 0ms, service, group, true },
        { "the same answer on link 1 within the second", 1, 999ms, service, group, false },
        { "the same answer on link 2", 2, 999ms, service, group, true },
        { "another kind on link 1", 1, 999ms, enumeration, group, true },
        { "straight to a querier is not paced", 1, 999ms, service, querier, true },
        { "a second after the first", 1, 1000ms, service, group, true },
        { "link unknown counts as a link of its own", 0, 1000ms, service, group, true },
        // clang-format on
    };

    AnswerPacer pacer;
    const auto start = AnswerPacer::Clock::now();

    for (const auto& step : steps)
    {
        pacer.beginMessage (step.interfaceIndex, start + step.arrival, 2048);
        const auto admitted = pacer.admit (step.kind, step.destination, 150);
        EXPECT_EQ (admitted, step.admitted ? std::optional (step.destination) : std::nullopt) << step.description;
    }
}

struct Answer
{
    const char* description;
    AnswerKind kind;
    AnswerDestination asked;
    std::size_t straightSize;
    std::optional<AnswerDestination> admittedTo;
};

struct MessageCase
{
    const char* description;
    std::size_t messageSize;
    std::vector<Answer> answers; // in the order the message draws them
};

/** Names the case in test names and failure messages. */
void PrintTo (const MessageCase& testCase, std::ostream* stream) { *stream << testCase.description; }

class OneMessage : public ::testing::TestWithParam<MessageCase>
{
};

TEST_P (OneMessage, DrawsEachAnswerOnceAndNoMoreBytesToTheSenderThanItHolds)
{
    AnswerPacer pacer;
    pacer.beginMessage (3, AnswerPacer::Clock::now(), GetParam().messageSize);

    for (const auto& answer : GetParam().answers)
        EXPECT_EQ (pacer.admit (answer.kind, answer.asked, answer.straightSize), answer.admittedTo) << answer.description;
}

constexpr std::optional<AnswerDestination> nowhere;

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
                      { { "goes nowhere, not even to the group", service, legacyQuerier, 39, nowhere },
                        { "the group may still be answered", service, group, 0, group } } },
        MessageCase { "answers to the sender together larger than the message",
                      256,
                      { { "the first fits", service, legacyQuerier, 150, legacyQuerier },
                        { "the second would pass the message's size", enumeration, legacyQuerier, 107, nowhere },
                        { "a smaller one still fits", enumeration, querier, 106, querier } } }));
// clang-format on

TEST (AnswerPacer, ANewMessageStartsAfresh)
{
    AnswerPacer pacer;
    const auto start = AnswerPacer::Clock::now();
    pacer.beginMessage (3, start, 150);
    ASSERT_EQ (pacer.admit (service, legacyQuerier, 150), legacyQuerier);

    pacer.beginMessage (3, start, 150);
    EXPECT_EQ (pacer.admit (service, legacyQuerier, 150), legacyQuerier);
}
} // namespace
