/*
 * Checks which senders are let through for a given target, list of further host addresses and set
 * of own addresses. Each table row becomes one test, which builds the sources once and then tries
 * the addresses that must pass and those that must not. The own addresses are fixed in the test
 * body, so a row's target alone decides whether the renderer counts as local.
 */
#include "link/AcceptedSources.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace cmachine;

namespace
{
struct SourcesCase
{
    // Addresses stay text so that a row can hold entries that are no IPv4 address, such as
    // "fe80::5" beside 172.16.0.5.
    const char* description;
    juce::String target;
    juce::StringArray hostAddresses;
    juce::StringArray accepted;
    juce::StringArray refused;
};

/** Names the case in test names and failure messages. */
void PrintTo (const SourcesCase& testCase, std::ostream* stream) { *stream << testCase.description; }

class AcceptedSourcesFor : public ::testing::TestWithParam<SourcesCase>
{
};

std::uint32_t networkOrder (const juce::String& text)
{
    const juce::IPAddress address (text);
    std::uint32_t value = 0;
    std::memcpy (&value, address.address, sizeof (value));
    return value;
}

TEST_P (AcceptedSourcesFor, AcceptTheRendererAndNoOneElse)
{
    const auto& testCase = GetParam();
    const juce::Array<juce::IPAddress> own { juce::IPAddress ("127.0.0.1"), juce::IPAddress ("192.168.1.2"),
                                             juce::IPAddress ("10.0.0.2"), juce::IPAddress ("fe80::2") };
    const auto sources = AcceptedSources::forTarget (testCase.target, testCase.hostAddresses, own);

    for (const auto& address : testCase.accepted)
        EXPECT_TRUE (sources.accepts (networkOrder (address))) << testCase.description << ": " << address;

    for (const auto& address : testCase.refused)
        EXPECT_FALSE (sources.accepts (networkOrder (address))) << testCase.description << ": " << address;
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    AcceptedSourcesFor,
    ::testing::Values (
        // clang-format off
        SourcesCase { "renderer elsewhere", "10.0.0.5", {}, { "10.0.0.5" }, { "10.0.0.6", "127.0.0.1", "192.168.1.2", "10.0.0.2" } },
        SourcesCase { "renderer elsewhere with several network cards", "10.0.0.5", { "172.16.0.5", "fe80::5", "not an address" },
                      { "10.0.0.5", "172.16.0.5" }, { "172.16.0.6", "127.0.0.1" } },
        SourcesCase { "renderer on this computer, at a loopback address", "127.0.0.2", {},
                      { "127.0.0.1", "127.0.0.2", "127.9.9.9", "192.168.1.2", "10.0.0.2" }, { "10.0.0.5", "192.168.1.3" } },
        SourcesCase { "renderer on this computer, at one of its addresses", "192.168.1.2", {},
                      { "192.168.1.2", "10.0.0.2", "127.0.0.1" }, { "192.168.1.3" } },
        SourcesCase { "target that is no IPv4 address", "studio.local", { "10.0.0.5" }, {}, { "10.0.0.5", "127.0.0.1", "0.0.0.0" } },
        SourcesCase { "no target", "", {}, {}, { "0.0.0.0", "127.0.0.1" } }));
// clang-format on
} // namespace
