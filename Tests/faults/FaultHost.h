#pragma once

#include "MessageThreadLag.h"

#include "SimulatedAudioThread.h"

#include "core/CPlugin.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace cmachine::faults
{

/** A host with plug-in instances, its audio thread automating them, driven by
    a fault-injection scenario one line at a time on its standard input:

        STATUS          -> STATUS address=A bound=0|1 alive=0|1 rss_mib=N threads=N strangers=N master_level=L
                                  adm_strangers=N adm_dropped=N adm_over_budget=N found=N
                           (strangers: datagrams dropped as not the renderer's;
                           adm_strangers: the same on the ADM-OSC port;
                           adm_dropped: ADM-OSC messages that it dropped;
                           adm_over_budget: of those, patterns beyond the matching budget;
                           found: renderers the drop-down lists)
        WINDOW          -> WINDOW worst_block_us=N blocks=N longest_gap_ms=N
                           (since the previous WINDOW: the audio thread's longest
                           block and the message thread's longest gap)
        ADDRESS <a>     -> ADDRESS <a>   the user types a renderer address
        CHOOSE <name>   -> CHOSEN <name> <address>, or NOT FOUND <name>
                           the user picks a renderer that discovery found
        ADM <a>         -> ADM <a>       ADM-OSC on, to <a> port 4001, heard on 4002
        AUTOMATION 0|1  -> AUTOMATION 0|1 the audio thread stops or resumes automating
        SAVE            -> SAVED ms=N bytes=N
                           the first instance's state, saved on a thread of
                           its own as a host's state thread does, while the
                           message thread goes on; ms is how long it took
        QUIT            -> DESTROYED     every instance is deleted

    It prints READY once its instances run. Everything runs on the message
    thread but the audio thread's blocks. */
class FaultHost
{
public:
    FaultHost (int instanceCount, const juce::String& rendererAddress);
    ~FaultHost();

    FaultHost (const FaultHost&) = delete;
    FaultHost& operator= (const FaultHost&) = delete;

    /** Runs the message loop and the commands until QUIT or the end of input. */
    void run();

private:
    void readCommands();
    void handle (const std::string& line);
    void printStatus();
    void choose (const std::string& name);
    void printWindow();
    void saveOnAHostThread();
    void quit();

    testing::SimulatedAudioThread audio;
    std::vector<std::unique_ptr<CPlugin>> instances;
    MessageThreadLag lag;
    std::thread stateThread;
    std::string input;
    bool quitting = false;
};

} // namespace cmachine::faults
