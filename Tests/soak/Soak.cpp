/*
 * Runs plugin instances for a set time against an in-process renderer and a simulated audio
 * thread, and gathers what went wrong as lines of text. Each round puts random load on them,
 * checks with the load off that link and renderer agree, then saves every instance, removes them
 * all and builds them again from their states. The calling thread acts as the host's message
 * thread, while audio, renderer reports and discovery reports come from other threads. A failure
 * does not end the run: fail notes it under the round's name and run returns the list.
 */
#include "Soak.h"

#include "DiscoveryBrowses.h"
#include "LinkConvergenceCheck.h"
#include "ProcessFigures.h"
#include "RendererLoad.h"

#include "link/CController.h"

namespace cmachine::soak
{

namespace
{
namespace P = ParameterIndex;
using Clock = std::chrono::steady_clock;

// The renderer is started on all three. The functions that pick one draw an index from 0 to 2, so
// a change in their number has to be made there too.
const juce::StringArray rendererAddresses { "127.0.0.1", "127.0.0.2", "127.0.0.3" };

// The host's automation: a write to a random parameter in one block of five,
// and a snapshot recall from MIDI in one block of a hundred, per instance.
constexpr double writeChancePerBlock = 0.2;
// Both chances are for one instance and one block, so the total load grows with the number of
// instances.
constexpr double noteChancePerBlock = 0.01;

juce::MemoryBlock saveState (CPlugin& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return state;
}

// Parses the saved bytes themselves, so the expected values come from the state and not from an
// instance that may have moved on since.
StateRecord readState (const juce::MemoryBlock& state)
{
    return StateRecord::read (state.getData(), state.getSize());
}

void restoreState (CPlugin& instance, const juce::MemoryBlock& state)
{
    instance.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
}

// Lets the work posted to the message thread run for that long. It has to be called on that
// thread, which otherwise handles no messages while the soak is busy.
void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace

Soak::Soak (const SoakOptions& optionsToUse)
    : options (optionsToUse),
      random (optionsToUse.seed),
      renderer (rendererAddresses),
      audio ({ static_cast<std::size_t> (optionsToUse.instances), std::chrono::microseconds (10667), optionsToUse.seed },
             testing::SimulatedAudioThread::randomAutomation (writeChancePerBlock, noteChancePerBlock))
{
}

// The discovery thread is joined first, as destroying a std::thread that is still joinable ends
// the program. The audio is stopped before the instances go, though each is still detached from
// it.
Soak::~Soak()
{
    finishDiscoveryReport();
    audio.stop();
    removeAllInstances();
}

// If the renderer cannot start, it returns before the audio starts or an instance exists.
// Instances are attached to an audio thread that is already started, both here and later under
// load.
std::vector<std::string> Soak::run (Watchdog& watchdog, std::ostream& log)
{
    if (! renderer.start())
        return { "the renderer's ports on loopback are taken" };

    audio.start();

    for (int i = 0; i < options.instances; ++i)
        addInstance();

    const auto end = Clock::now() + std::chrono::seconds (options.seconds);

    for (int round = 1; Clock::now() < end; ++round)
    {
        // Whole seconds, rounded down, then held between 1 and roundSeconds. With rounds of 60 s,
        // 25.7 s left give a load of 25 s, and 0.4 s left give 0 and so 1 s. The check and the
        // reload come on top, so a run can last longer than options.seconds.
        const auto remaining = std::chrono::duration_cast<std::chrono::seconds> (end - Clock::now());
        runRound (round, std::max (std::chrono::seconds (1), std::min (remaining, std::chrono::seconds (options.roundSeconds))), watchdog, log);
    }

    log << "in all: " << counters.created << " instances created, " << counters.destroyed << " destroyed, "
        << counters.restoredIntoNew << " states restored into new instances and " << counters.restoredIntoLive
        << " into live ones, " << counters.addressChanges << " address changes, " << counters.discoveryReports
        << " discovery reports, " << counters.rendererMessages << " renderer reports, " << counters.rendererRestarts
        << " renderer restarts" << std::endl;

    return failures;
}

void Soak::runRound (int round, std::chrono::seconds load, Watchdog& watchdog, std::ostream& log)
{
    // Set before anything can fail, because fail puts it in front of each line.
    roundName = "round " + std::to_string (round);
    const auto failuresBefore = failures.size();
    const auto memoryBefore = testing::residentMebibytes();

    runLoad (round, load, watchdog);
    const auto blocks = audio.takeStatistics();

    if (blocks.worst > worstBlockAllowed)
        fail ("the longest block took " + std::to_string (blocks.worst.count()) + " us");

    checkConvergence (round, watchdog);
    reloadSession (round, watchdog);

    log << roundName << ": " << load.count() << " s of load, " << instances.size() << " instances, "
        << blocks.blocks << " blocks, the longest " << blocks.worst.count() << " us, resident memory "
        << memoryBefore << " -> " << testing::residentMebibytes() << " MiB, "
        << (failures.size() == failuresBefore ? "converged" : "FAILED") << std::endl;
}

void Soak::runLoad (int round, std::chrono::seconds duration, Watchdog& watchdog)
{
    audio.setHostWorkEnabled (true);

    {
        // Adding the round gives each one a different series of reports that still follows from
        // the seed. The block around it ends the renderer's reports before the host's work is
        // switched off.
        RendererLoad load (renderer, options.instances, options.seed + static_cast<std::uint32_t> (round));
        const auto end = Clock::now() + duration;

        while (Clock::now() < end)
        {
            watchdog.beat ("load");
            performRandomEvent();
            pumpMessages (std::uniform_int_distribution<int> (5, 40) (random));
        }

        // Joined while still under load, so that no late report can reach the controller during
        // the convergence check.
        finishDiscoveryReport();
        counters.rendererMessages += load.getMessagesSent();
        counters.rendererRestarts += load.getRestarts();
    }

    audio.setHostWorkEnabled (false);
}

// Of a hundred draws, 25 replace an instance, 10 restore into a live one, 5 change the address and
// 5 report a discovery. From 45 up nothing happens and the messages simply run on: a draw of 37
// changes the address, one of 60 does nothing.
void Soak::performRandomEvent()
{
    const auto event = std::uniform_int_distribution<int> (0, 99) (random);

    if (event < 25)
        replaceRandomInstance();
    else if (event < 35)
        restoreIntoLiveInstance();
    else if (event < 40)
        changeRendererAddress();
    else if (event < 45)
        reportDiscoveredRenderer();
}

// The state may come from another instance than the one removed, so it has to be saved before the
// removal. One goes and one comes, which keeps the number of instances the same.
void Soak::replaceRandomInstance()
{
    const auto state = saveState (randomInstance());
    removeInstance (std::uniform_int_distribution<std::size_t> (0, instances.size() - 1) (random));

    auto& replacement = addInstance();
    restoreState (replacement, state);
    ++counters.restoredIntoNew;
    checkRestored (replacement, readState (state), "a state restored into a new instance");
}

void Soak::restoreIntoLiveInstance()
{
    // The host's automation and the renderer go on writing the instance meanwhile.
    const auto state = saveState (randomInstance());
    // Source and target are drawn separately and may be the same instance.
    restoreState (randomInstance(), state);
    ++counters.restoredIntoLive;
}

void Soak::changeRendererAddress()
{
    CController::getInstance()->setRendererAddress (ChangeSource::editor, rendererAddresses[std::uniform_int_distribution<int> (0, 2) (random)]);
    ++counters.addressChanges;
}

void Soak::reportDiscoveredRenderer()
{
    // Assigning to a std::thread that is still joinable ends the program, so the previous report
    // is waited for. There is thus one report at a time at most.
    finishDiscoveryReport();
    const auto address = rendererAddresses[std::uniform_int_distribution<int> (0, 2) (random)].toStdString();

    // As discovery's browse thread does, while the message thread goes on.
    discoveryReport = std::thread ([address] {
        // The controller may be absent, and then the report is dropped, though it is counted all
        // the same. The address is captured by value because this function returns while the
        // thread may still be running.
        if (auto* controller = CController::getInstanceWithoutCreating())
            testing::DiscoveryBrowses().report (controller->rendererDiscovery(), { { "Studio", address, 5341 } });
    });

    ++counters.discoveryReports;
}

// Does nothing if no report was started or the last was joined already, so it can be called at any
// point.
void Soak::finishDiscoveryReport()
{
    if (discoveryReport.joinable())
        discoveryReport.join();
}

void Soak::checkConvergence (int round, Watchdog& watchdog)
{
    watchdog.beat ("convergence check");
    testing::LinkConvergenceCheck check (renderer, options.seed + static_cast<std::uint32_t> (round));

    for (const auto& line : check.run (live(), CController::getInstance()->getRendererAddress()))
        fail (line);
}

// Needs at least one instance, as the saved address is read from the first state.
void Soak::reloadSession (int round, Watchdog& watchdog)
{
    watchdog.beat ("session reload");
    std::vector<juce::MemoryBlock> states;

    for (const auto& instance : instances)
        states.push_back (saveState (*instance));

    removeAllInstances();

    // The controller has to go with the last instance. One that stayed would still hold the old
    // address, and the comparison at the end would say nothing about what the states restore.
    if (CController::getInstanceWithoutCreating() != nullptr)
        fail ("the controller outlived the last instance");

    for (const auto& state : states)
    {
        auto& instance = addInstance();
        restoreState (instance, state);
        checkRestored (instance, readState (state), "a reloaded session");
    }

    const auto savedAddress = readState (states.front()).rendererAddress;

    if (CController::getInstance()->getRendererAddress() != savedAddress)
        fail ("the reloaded session's renderer address is " + CController::getInstance()->getRendererAddress().toStdString()
              + ", it was saved as " + savedAddress.toStdString() + " in round " + std::to_string (round));
}

// The vector holds pointers, so the reference returned stays valid while more instances are added,
// until this one is removed.
CPlugin& Soak::addInstance()
{
    instances.push_back (std::make_unique<CPlugin>());
    audio.attach (*instances.back());
    ++counters.created;
    return *instances.back();
}

void Soak::removeInstance (std::size_t position)
{
    // Has to come before the erase, which deletes the instance, or the audio thread would be left
    // with one that no longer exists.
    audio.detach (*instances[position]);
    instances.erase (instances.begin() + static_cast<std::ptrdiff_t> (position));
    ++counters.destroyed;
}

void Soak::removeAllInstances()
{
    // Takes them from the back, so that no others have to move up.
    while (! instances.empty())
        removeInstance (instances.size() - 1);
}

std::vector<CPlugin*> Soak::live() const
{
    std::vector<CPlugin*> pointers;

    for (const auto& instance : instances)
        pointers.push_back (instance.get());

    return pointers;
}

CPlugin& Soak::randomInstance()
{
    // There must be an instance: with none, size() - 1 would wrap round to a huge index.
    return *instances[std::uniform_int_distribution<std::size_t> (0, instances.size() - 1) (random)];
}

// Whole numbers of this kind are exact as floats, so they are compared without a tolerance. Only
// the low byte of the saved osc switch counts: 0x101 is compared as 1, while the message prints it
// in full as 257.
void Soak::checkRestored (const CPlugin& instance, const StateRecord& record, const std::string& context)
{
    const auto holds = [&instance] (int index, int expected) { return instance.getParameterValue (index) == static_cast<float> (expected); };

    if (instance.getObjectNumber() != record.objectNumber || ! holds (P::layerNumber, record.layerNumber)
        || ! holds (P::coordinate, record.coordinateIndex) || instance.getOscEnabled() != (record.oscSwitch & 0xff))
        fail (context + " holds object " + std::to_string (instance.getObjectNumber()) + ", layer "
              + std::to_string (instance.getParameterValue (P::layerNumber)) + ", coordinate "
              + std::to_string (instance.getParameterValue (P::coordinate)) + ", osc " + std::to_string (instance.getOscEnabled())
              + "; the state said object " + std::to_string (record.objectNumber) + ", layer " + std::to_string (record.layerNumber)
              + ", coordinate " + std::to_string (record.coordinateIndex) + ", osc " + std::to_string (record.oscSwitch));
}

void Soak::fail (const std::string& line)
{
    failures.push_back (roundName + ": " + line);
}

} // namespace cmachine::soak
