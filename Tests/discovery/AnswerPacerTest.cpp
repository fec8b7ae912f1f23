#include "discovery/AnswerPacer.h"

#include <gtest/gtest.h>

using namespace cmachine;
using namespace std::chrono_literals;

namespace
{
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
    constexpr auto service = AnswerKind::service;
    constexpr auto enumeration = AnswerKind::enumeration;
    constexpr auto group = AnswerDestination::group;
    constexpr auto querier = AnswerDestination::querier;

    // Each step is a message of its own.
    const std::vector<Step> steps {
        { "first group answer on link 1", 1, 0ms, service, group, true },
        { "the same answer on link 1 within the second", 1, 999ms, service, group, false },
        { "the same answer on link 2", 2, 999ms, service, group, true },
        { "another kind on link 1", 1, 999ms, enumeration, group, true },
        { "straight to a querier is not paced", 1, 999ms, service, querier, true },
        { "a second after the first", 1, 1000ms, service, group, true },
        { "link unknown counts as a link of its own", 0, 1000ms, service, group, true },
    };

    AnswerPacer pacer;
    const auto start = AnswerPacer::Clock::now();

    for (const auto& step : steps)
    {
        pacer.beginMessage (step.interfaceIndex, start + step.arrival);
        EXPECT_EQ (pacer.admit (step.kind, step.destination), step.admitted) << step.description;
    }
}

TEST (AnswerPacer, AnswersEachKindAndDestinationOncePerMessage)
{
    AnswerPacer pacer;
    const auto start = AnswerPacer::Clock::now();
    pacer.beginMessage (3, start);

    EXPECT_TRUE (pacer.admit (AnswerKind::service, AnswerDestination::legacyQuerier));
    EXPECT_FALSE (pacer.admit (AnswerKind::service, AnswerDestination::legacyQuerier));
    EXPECT_TRUE (pacer.admit (AnswerKind::enumeration, AnswerDestination::legacyQuerier));
    EXPECT_TRUE (pacer.admit (AnswerKind::service, AnswerDestination::querier));
    EXPECT_FALSE (pacer.admit (AnswerKind::service, AnswerDestination::querier));

    pacer.beginMessage (3, start);
    EXPECT_TRUE (pacer.admit (AnswerKind::service, AnswerDestination::legacyQuerier)) << "a new message";
}
} // namespace
