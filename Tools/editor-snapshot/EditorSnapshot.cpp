// Renders the editor of a plug-in instance into a PNG, headless, so that the
// window can be looked at without a host or a display:
//
//     cm_editor_snapshot [name=value ...] output.png
//
// Each name=value sets a host parameter before the editor opens; the name is
// the parameter's name ("x", "pair on", "coordinate") or its two-digit id
// ("00" to "23"). Choices take their index: "coordinate=1" is spherical.

#include "NetworkIsolation.h"

#include "core/CPlugin.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
// Long enough for the change codes of the settings to reach the editor and for
// a few of its refresh ticks; the loop ends after this whatever happens.
constexpr int settleMs = 200;

struct Setting
{
    int index;
    float value;
};

void printUsage()
{
    std::fprintf (stderr, "usage: cm_editor_snapshot [name=value ...] output.png\n"
                          "  name: a parameter's name (\"x\", \"pair on\") or its id (\"00\" to \"23\")\n");
}

int findParameter (const juce::AudioProcessor& plugin, const juce::String& name)
{
    const auto& parameters = plugin.getParameters();

    for (int index = 0; index < parameters.size(); ++index)
        if (const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameters[index]))
            if (withId->getParameterID() == name || withId->getName (64) == name)
                return index;

    return -1;
}

bool parseNumber (const juce::String& text, float& number)
{
    const auto utf8 = text.toStdString();
    char* end = nullptr;
    number = std::strtof (utf8.c_str(), &end);
    return ! utf8.empty() && end == utf8.c_str() + utf8.size();
}

bool parseSetting (const juce::AudioProcessor& plugin, const juce::String& argument, Setting& setting)
{
    const auto name = argument.upToFirstOccurrenceOf ("=", false, false).trim();
    setting.index = findParameter (plugin, name);

    if (setting.index < 0)
    {
        std::fprintf (stderr, "no parameter named \"%s\"\n", name.toRawUTF8());
        return false;
    }

    if (! parseNumber (argument.fromFirstOccurrenceOf ("=", false, false).trim(), setting.value))
    {
        std::fprintf (stderr, "\"%s\" needs a number\n", argument.toRawUTF8());
        return false;
    }

    return true;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
}

int renderEditor (const juce::StringArray& arguments)
{
    cmachine::CPlugin plugin;

    for (int i = 0; i < arguments.size() - 1; ++i)
    {
        Setting setting {};

        if (! parseSetting (plugin, arguments[i], setting))
            return 2;

        plugin.setParameterValue (cmachine::ChangeSource::host, setting.index, setting.value);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (settleMs);

    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[arguments.size() - 1]);
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    editor.reset();

    if (! writePng (image, output))
    {
        std::fprintf (stderr, "cannot write %s\n", output.getFullPathName().toRawUTF8());
        return 1;
    }

    std::printf ("%s\n", output.getFullPathName().toRawUTF8());
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // Creating an instance starts service discovery, which must not reach the
    // machine's network.
    if (! cmachine::isolation::isolateFromMachineNetwork())
    {
        std::fprintf (stderr, "cannot leave the machine's network; run as root or inside unshare -n\n");
        return 1;
    }

    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    if (arguments.isEmpty() || arguments[arguments.size() - 1].contains ("="))
    {
        printUsage();
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceRunning;
    return renderEditor (arguments);
}
