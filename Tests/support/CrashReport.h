#pragma once

namespace cmachine::testing
{

/** From now on, an exception that nothing handles (a crash) prints its code
    and the stack, one address a line with its module and the offset in it,
    and ends the process at once with the status abort() gives.

    Windows only. Under Wine a crashed JUCE test program otherwise waits on a
    crash dialog that no one sees until ctest's timeout, or, without the
    dialog, may end with status 0, which ctest counts as a pass. */
void reportCrashesAndFail();

} // namespace cmachine::testing
