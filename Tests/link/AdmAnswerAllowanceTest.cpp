#include "link/AdmAnswerAllowance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

using namespace cmachine;

namespace
{
using Clock = AdmAnswerAllowance::Clock;
using Kind = AdmAnswerAllowance::Kind;
using std::chrono::milliseconds;
using std::chrono::seconds;

const Clock::time_point start = Clock::time_point {} + seconds (1000);
constexpr auto tick = milliseconds (50);
// What one answer of a value takes, about.
constexpr std::size_t answerBytes = 30;
// One bundle asking for the 13 kinds of an object or a pattern.
constexpr std::size_t askingBytes = 328;

/** The link's side of a sender that asks for every kind of the objects
    given 20 times a second: on every tick its datagram earns its credit,
    what it asks joins what waits, and every answer that waits and that the
    allowance takes goes. */
struct Asking
{
    Asking (std::vector<int> objectsToAsk, Clock::duration lastingFor)
        : objects (std::move (objectsToAsk)), lasting (lastingFor)
    {
    }

    std::vector<int> objects;
    Clock::duration lasting;

    std::size_t bytesAsked = 0, bytesAnswered = 0;
    std::map<std::pair<int, int>, std::vector<Clock::time_point>> answered; ///< by object and kind
    Clock::duration longestWait {};

    void run (AdmAnswerAllowance& allowance)
    {
        std::map<std::pair<int, int>, Clock::time_point> waiting; // since when

        for (auto now = start; now < start + lasting; now += tick)
        {
            allowance.earn (askingBytes, now);
            bytesAsked += askingBytes;

            for (const auto object : objects)
                for (int kind = 0; kind < AdmAddressSpace::kindCount; ++kind)
                    waiting.emplace (std::pair { object, kind }, now);

            for (auto entry = waiting.begin(); entry != waiting.end();)
            {
                const auto [object, kind] = entry->first;

                if (! allowance.take (object, static_cast<Kind> (kind), answerBytes, now))
                {
                    ++entry;
                    continue;
                }

                bytesAnswered += answerBytes;
                answered[entry->first].push_back (now);
                longestWait = std::max (longestWait, now - entry->second);
                entry = waiting.erase (entry);
            }
        }
    }

    /** The most answers of one object and kind within any one second. */
    std::size_t mostAnswersOfOneKindInASecond() const
    {
        std::size_t most = 0;

        for (const auto& [key, times] : answered)
            for (auto first = times.begin(); first != times.end(); ++first)
                most = std::max (most, static_cast<std::size_t> (std::lower_bound (first, times.end(), *first + seconds (1)) - first));

        return most;
    }
};

std::vector<int> everyObject()
{
    std::vector<int> objects;

    for (auto object = AdmAddressSpace::lowestObject(); object <= AdmAddressSpace::highestObject(); ++object)
        objects.push_back (object);

    return objects;
}
} // namespace

TEST (AdmAnswerAllowance, AnswersEachObjectAndKindTwiceASecond)
{
    AdmAnswerAllowance allowance;

    EXPECT_TRUE (allowance.take (5, Kind::xyz, answerBytes, start));
    EXPECT_FALSE (allowance.take (5, Kind::xyz, answerBytes, start)) << "a second at once";
    EXPECT_TRUE (allowance.take (5, Kind::gain, answerBytes, start)) << "another kind";
    EXPECT_TRUE (allowance.take (6, Kind::xyz, answerBytes, start)) << "another object";

    EXPECT_FALSE (allowance.take (5, Kind::xyz, answerBytes, start + milliseconds (499)));
    EXPECT_TRUE (allowance.take (5, Kind::xyz, answerBytes, start + milliseconds (500)));
    EXPECT_FALSE (allowance.take (5, Kind::xyz, answerBytes, start + milliseconds (999)));
    EXPECT_FALSE (allowance.take (AdmAddressSpace::highestObject() + 1, Kind::xyz, answerBytes, start)) << "no object of ours";
}

TEST (AdmAnswerAllowance, SpendsACreditThatAskingEarnsAndTimeRefills)
{
    constexpr std::size_t kibibyte = 1024;
    AdmAnswerAllowance allowance;
    // Each answer for another object, so that only the credit counts.
    auto object = AdmAddressSpace::lowestObject();
    const auto answersThatGo = [&allowance, &object] (Clock::time_point now) {
        int count = 0;

        while (object <= AdmAddressSpace::highestObject() && allowance.take (object, Kind::name, kibibyte, now))
            ++count, ++object;

        return count;
    };

    EXPECT_EQ (answersThatGo (start), AdmAnswerAllowance::creditBytes / kibibyte) << "it starts full";

    allowance.earn (1000, start);
    EXPECT_EQ (answersThatGo (start), 2) << "1,000 bytes asked earn 3,000 bytes of answers";

    // Half of fillTime, at a kilobyte a second or so: half the credit.
    EXPECT_EQ (answersThatGo (start + AdmAnswerAllowance::fillTime / 2), AdmAnswerAllowance::creditBytes / kibibyte / 2);

    allowance.reset();
    object = AdmAddressSpace::lowestObject();
    EXPECT_EQ (answersThatGo (start + AdmAnswerAllowance::fillTime / 2), AdmAnswerAllowance::creditBytes / kibibyte) << "full again";
}

TEST (AdmAnswerAllowance, AStormOfWildcardQueriesDrawsUnderFourBytesForEachByteAsked)
{
    AdmAnswerAllowance allowance;
    Asking storm { everyObject(), seconds (60) };
    storm.run (allowance);

    const auto ratio = static_cast<double> (storm.bytesAnswered) / static_cast<double> (storm.bytesAsked);
    EXPECT_LT (ratio, 4.0) << storm.bytesAnswered << " bytes answered for " << storm.bytesAsked << " asked";
    EXPECT_LE (storm.mostAnswersOfOneKindInASecond(), static_cast<std::size_t> (AdmAnswerAllowance::answersPerSecond));
}

TEST (AdmAnswerAllowance, AnOrdinaryControllerGetsItsAnswers)
{
    // Everything once: every value of every object, answered at once.
    AdmAnswerAllowance allowance;
    Asking everything { everyObject(), tick };
    everything.run (allowance);
    EXPECT_EQ (everything.answered.size(), everyObject().size() * AdmAddressSpace::kindCount);
    EXPECT_EQ (everything.longestWait, Clock::duration {});

    // One object's values, asked again and again: each query answered within
    // half a second, the rest of the time at once.
    Asking oneObject { { 5 }, seconds (60) };
    oneObject.run (allowance);
    EXPECT_LE (oneObject.longestWait, milliseconds (500));
    EXPECT_EQ (oneObject.mostAnswersOfOneKindInASecond(), static_cast<std::size_t> (AdmAnswerAllowance::answersPerSecond));
}
