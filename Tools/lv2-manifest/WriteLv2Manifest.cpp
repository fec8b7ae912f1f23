// Writes the Turtle files of a built LV2 plug-in by asking the plug-in itself.
//
// JUCE's LV2 client describes the plug-in from a live processor instance, and
// creating an instance starts the renderer link and its service discovery,
// which sends multicast DNS queries. Writing a manifest is a build step, not a
// use of the plug-in, so it runs in a network namespace of its own where no
// packet can leave the machine.

#include "NetworkIsolation.h"

#include <lv2/core/lv2.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace
{
// The extension through which JUCE's LV2 client writes its own Turtle files.
constexpr const char* turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";

struct TurtleRecall
{
    int (*writeTurtleFiles) (const char* libraryPath);
};

const TurtleRecall* findTurtleRecall (void* library)
{
    using DescriptorFunction = const LV2_Descriptor* (*) (uint32_t);
    auto* symbol = dlsym (library, "lv2_descriptor");

    if (symbol == nullptr)
        return nullptr;

    DescriptorFunction getDescriptor = nullptr;
    std::memcpy (&getDescriptor, &symbol, sizeof (getDescriptor));
    const auto* descriptor = getDescriptor (0);

    if (descriptor == nullptr || descriptor->extension_data == nullptr)
        return nullptr;

    return static_cast<const TurtleRecall*> (descriptor->extension_data (turtleRecallUri));
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <path of the built LV2 plug-in library>\n", argv[0]);
        return 2;
    }

    if (! cmachine::isolation::isolateFromMachineNetwork())
        std::fprintf (stderr, "warning: no private network namespace available; "
                              "the plug-in may send discovery queries while its manifest is written\n");

    auto* library = dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
    {
        std::fprintf (stderr, "error: cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }

    const auto* recall = findTurtleRecall (library);

    if (recall == nullptr || recall->writeTurtleFiles == nullptr)
    {
        std::fprintf (stderr, "error: %s does not offer JUCE's Turtle writer\n", argv[1]);
        return 1;
    }

    return recall->writeTurtleFiles (argv[1]);
}
