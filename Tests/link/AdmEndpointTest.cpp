#include "link/AdmEndpoint.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace cmachine;

namespace
{
using Kind = AdmAddressSpace::Kind;
using Offered = std::vector<std::pair<int, std::uint16_t>>;

constexpr auto xyz = AdmAddressSpace::bitOf (Kind::xyz);
constexpr auto gain = AdmAddressSpace::bitOf (Kind::gain);
constexpr auto mute = AdmAddressSpace::bitOf (Kind::mute);

/** What one round of answers is offered, answering all but what waits (by object). */
Offered offer (AdmEndpoint& endpoint, const std::vector<std::pair<int, std::uint16_t>>& waits = {})
{
    Offered offered;

    endpoint.takeQueries ([&] (int object, std::uint16_t kinds) {
        offered.emplace_back (object, kinds);

        for (const auto& [waitingObject, waitingKinds] : waits)
            if (waitingObject == object)
                return static_cast<std::uint16_t> (kinds & waitingKinds);

        return std::uint16_t { 0 };
    });

    return offered;
}
} // namespace

// Answers that the allowance holds back are offered again, starting with the
// first object that had to wait, so that under a storm of queries the high
// object numbers are not for ever behind the low ones.
TEST (AdmEndpoint, QueriesThatMustWaitAreOfferedAgainFromTheFirstThatWaited)
{
    SessionEngine session ({}, {});
    AdmEndpoint endpoint ([] (int, const AdmReportTable::Entry&) {}, session);
    endpoint.noteQueries (3, xyz | gain);
    endpoint.noteQueries (7, xyz);
    endpoint.noteQueries (9, mute);
    endpoint.noteQueries (AdmAddressSpace::highestObject() + 1, xyz);

    EXPECT_EQ (offer (endpoint, { { 7, xyz }, { 9, mute } }), (Offered { { 3, xyz | gain }, { 7, xyz }, { 9, mute } }));

    endpoint.noteQueries (2, gain);
    endpoint.noteQueries (9, xyz);
    EXPECT_EQ (offer (endpoint, { { 2, gain } }), (Offered { { 7, xyz }, { 9, mute | xyz }, { 2, gain } }));
    EXPECT_EQ (offer (endpoint), (Offered { { 2, gain } }));
    EXPECT_EQ (offer (endpoint), Offered {}) << "each answered once";

    endpoint.noteQueries (9, xyz);
    endpoint.noteQueries (2, mute);
    EXPECT_EQ (offer (endpoint), (Offered { { 2, mute }, { 9, xyz } })) << "in order again once none waited";
}
