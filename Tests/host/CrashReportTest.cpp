// A test program that crashes under Wine must fail its test at once and show
// where, not wait on a crash dialog until ctest's timeout nor end as passed.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

TEST (CrashReport, ACrashedTestProgramFailsAtOnceAndShowsWhere)
{
    juce::ChildProcess probe;
    ASSERT_TRUE (probe.start (juce::StringArray { CM_CRASH_PROBE }));

    // The report is a few kilobytes, which the pipe holds until the probe ends.
    const auto ended = probe.waitForProcessToFinish (30000);

    if (! ended)
        probe.kill();

    const auto output = probe.readAllProcessOutput();
    ASSERT_TRUE (ended) << "the crashed probe still runs after 30 s\n"
                        << output;
    EXPECT_EQ (probe.getExitCode(), 3u) << output;
    EXPECT_TRUE (output.contains ("unhandled exception 0xc0000005")) << output;
    EXPECT_TRUE (output.contains ("cm_crash_probe.exe+0x")) << "the stack names the probe's own frames\n"
                                                            << output;
}
