// A host process with many instances of one plug-in loaded through JUCE's
// VST3 hosting, nothing changing and no renderer answering: the CPU time all
// its threads use per wall second, measured over fixed windows after a
// warm-up, and the resident memory that each added instance brings.
//
//     cm_idle_host ours|baseline [instances] [warm-up s] [window s] [windows]
//
// Prints one JSON object.

#include "NetworkIsolation.h"
#include "ProcessUsage.h"
#include "Vst3Session.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
using namespace cmachine::bench;

struct Settings
{
    std::string plugin = "ours";
    int instances = 128;
    int warmUpSeconds = 4;
    int windowSeconds = 4;
    int windows = 5;
};

Settings readSettings (int argc, char** argv)
{
    Settings settings;
    const auto number = [&] (int index, int fallback) { return argc > index ? std::max (1, std::stoi (argv[index])) : fallback; };

    if (argc > 1)
        settings.plugin = argv[1];

    settings.instances = number (2, settings.instances);
    settings.warmUpSeconds = number (3, settings.warmUpSeconds);
    settings.windowSeconds = number (4, settings.windowSeconds);
    settings.windows = number (5, settings.windows);
    return settings;
}

juce::File bundleOf (const std::string& plugin)
{
    // The module lies in <bundle>.vst3/Contents/<architecture>/.
    const juce::File module (plugin == "baseline" ? CM_BASELINE_VST3_MODULE : CM_PLUGIN_VST3_MODULE);
    return module.getParentDirectory().getParentDirectory().getParentDirectory();
}

/** The host's message loop runs through the window, as it does in a host that
    waits for something to happen. */
double cpuShareOver (int seconds)
{
    const auto cpuBefore = ProcessUsage::cpuSeconds();
    const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (seconds * 1000);
    const auto wallSeconds = (juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0;
    return (ProcessUsage::cpuSeconds() - cpuBefore) / wallSeconds;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}
} // namespace

int main (int argc, char** argv)
{
    if (! cmachine::isolation::isolateFromMachineNetwork())
    {
        std::fprintf (stderr, "cannot leave the machine's network; run as root or inside unshare -n\n");
        return 1;
    }

    const auto settings = readSettings (argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    Vst3Session session (bundleOf (settings.plugin));

    const auto residentBefore = ProcessUsage::residentKib();
    std::int64_t residentWithFirst = 0;
    const auto loadStart = juce::Time::getMillisecondCounterHiRes();

    while (session.size() < settings.instances)
    {
        if (! session.addInstance())
        {
            std::fprintf (stderr, "cannot load instance %d of %s\n", session.size() + 1, settings.plugin.c_str());
            return 1;
        }

        if (session.size() == 1)
            residentWithFirst = ProcessUsage::residentKib();
    }

    const auto loadSeconds = (juce::Time::getMillisecondCounterHiRes() - loadStart) / 1000.0;
    const auto residentWithAll = ProcessUsage::residentKib();

    cpuShareOver (settings.warmUpSeconds);
    std::vector<double> shares;

    for (int window = 0; window < settings.windows; ++window)
        shares.push_back (cpuShareOver (settings.windowSeconds));

    std::printf ("{\"plugin\": \"%s\", \"instances\": %d, \"load_seconds\": %.3f, \"window_seconds\": %d, \"cpu_share\": [",
                 settings.plugin.c_str(), session.size(), loadSeconds, settings.windowSeconds);

    for (std::size_t index = 0; index < shares.size(); ++index)
        std::printf ("%s%.5f", index == 0 ? "" : ", ", shares[index]);

    std::printf ("], \"cpu_share_median\": %.5f, \"resident_kib_before\": %lld, \"resident_kib_with_first\": %lld, "
                 "\"resident_kib_with_all\": %lld, \"resident_kib_per_added_instance\": %.1f}\n",
                 median (shares), static_cast<long long> (residentBefore), static_cast<long long> (residentWithFirst),
                 static_cast<long long> (residentWithAll),
                 static_cast<double> (residentWithAll - residentWithFirst) / std::max (1, session.size() - 1));
    return 0;
}
