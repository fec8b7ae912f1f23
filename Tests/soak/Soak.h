#pragma once

#include "SoakOptions.h"
#include "Watchdog.h"

#include "InProcessRenderer.h"
#include "SimulatedAudioThread.h"

#include "core/CPlugin.h"
#include "core/StateRecord.h"

#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace cmachine::soak
{

/** A live show compressed: many instances in one process, a renderer on
    loopback reporting every object 50 times a second, the host automating
    every parameter on its audio thread, instances created and destroyed,
    states saved and restored, the renderer's address changed, the renderer
    quitting and coming back, discovery moving the link from another thread.

    The run goes in rounds. Each round loads everything at once for a while,
    then stops the load and checks that the link converges (see
    LinkConvergenceCheck), then reloads the session: every instance is saved
    and destroyed, which takes the controller down, and a new set is created
    from the saved states, which must come back as they were saved. */
class Soak
{
public:
    explicit Soak (const SoakOptions& options);
    ~Soak();

    Soak (const Soak&) = delete;
    Soak& operator= (const Soak&) = delete;

    /** Runs every round on the message thread; returns one line per failure. */
    std::vector<std::string> run (Watchdog& watchdog, std::ostream& log);

    std::uint64_t getAudioCycles() const noexcept { return audio.getCycles(); }

    /** The longest block that must not be exceeded: beyond it the audio thread
        has waited for something, even on a loaded machine. */
    static constexpr std::chrono::milliseconds worstBlockAllowed { 100 };

private:
    struct Counters
    {
        // clang-format off
        std::uint64_t created = 0, destroyed = 0, restoredIntoNew = 0, restoredIntoLive = 0;
        std::uint64_t addressChanges = 0, discoveryReports = 0, rendererMessages = 0, rendererRestarts = 0;
        // clang-format on
    };

    void runRound (int round, std::chrono::seconds load, Watchdog& watchdog, std::ostream& log);
    void runLoad (int round, std::chrono::seconds duration, Watchdog& watchdog);
    void performRandomEvent();
    void replaceRandomInstance();
    void restoreIntoLiveInstance();
    void changeRendererAddress();
    void reportDiscoveredRenderer();
    void finishDiscoveryReport();
    void checkConvergence (int round, Watchdog& watchdog);
    void reloadSession (int round, Watchdog& watchdog);

    CPlugin& addInstance();
    void removeInstance (std::size_t position);
    void removeAllInstances();
    std::vector<CPlugin*> live() const;
    CPlugin& randomInstance();
    void checkRestored (const CPlugin& instance, const StateRecord& record, const std::string& context);
    void fail (const std::string& line);

    const SoakOptions options;
    std::mt19937 random;
    testing::InProcessRenderer renderer;
    testing::SimulatedAudioThread audio;
    std::vector<std::unique_ptr<CPlugin>> instances;
    std::thread discoveryReport;
    Counters counters;
    std::vector<std::string> failures;
    std::string roundName;
};

} // namespace cmachine::soak
