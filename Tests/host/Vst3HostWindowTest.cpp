// The built VST3 in a window of a host's own, as a DAW shows it, on an X
// display with a window manager (host_window_test.sh makes both): the
// host's resize requests, and keys typed into the plug-in's window.

#include "Vst3Loader.h"

#include "HostCallRecorder.h"
#include "WaitUntil.h"

#include "core/EditorViewExtension.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace cmachine::testing;

namespace
{
using Kind = HostCallRecorder::Kind;

void runHostLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** The plug-in's editor in a window of the host's own. */
class HostWindow
{
public:
    explicit HostWindow (juce::AudioPluginInstance& plugin)
        : editor (plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;

        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowIsResizable);
        editor->setTopLeftPosition (60, 60);
        editor->setVisible (true);
        runHostLoop (500);
    }

    /** The host resizes its window, as a drag of its frame does; the window
        takes the size that the plug-in agrees to. */
    juce::Rectangle<int> resizeTo (int width, int height)
    {
        editor->setSize (width, height);
        runHostLoop (300);
        return editor->getLocalBounds();
    }

    /** Where a point of the plug-in's window is on the screen. */
    juce::Point<int> onScreen (juce::Point<int> point) const { return editor->localPointToGlobal (point); }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** Presses and releases, through the X server, as a user's mouse and keyboard do. */
class XInput
{
public:
    XInput() : display (XOpenDisplay (nullptr)) {}
    ~XInput()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    XInput (const XInput&) = delete;
    XInput& operator= (const XInput&) = delete;

    bool isOpen() const noexcept { return display != nullptr; }

    void click (juce::Point<int> onScreen)
    {
        XTestFakeMotionEvent (display, -1, onScreen.x, onScreen.y, CurrentTime);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XFlush (display);
    }

    void type (KeySym key)
    {
        const auto code = XKeysymToKeycode (display, key);
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XTestFakeKeyEvent (display, code, False, CurrentTime);
        XFlush (display);
    }

private:
    Display* display;
};

int savedEditorSizeOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    const auto component = componentStateOf (state);
    return component ? cmachine::EditorViewExtension::readAfterRecord (component->getData(), component->getSize()).size : 0;
}

/** The next calls that the host hears, as (kind, index), while its loop
    runs; fewer when they do not come within ten seconds. */
std::vector<std::pair<Kind, int>> nextCalls (HostCallRecorder& recorder, std::size_t count)
{
    std::vector<std::pair<Kind, int>> calls;

    const auto heardThemAll = [&] {
        runHostLoop (10);

        for (const auto& call : recorder.take())
            calls.emplace_back (call.kind, call.index);

        return calls.size() >= count;
    };
    waitUntil (heardThemAll, std::chrono::seconds (10));

    // What comes after them comes with them.
    runHostLoop (100);

    for (const auto& call : recorder.take())
        calls.emplace_back (call.kind, call.index);

    return calls;
}

/** Runs the host's loop until the host has heard nothing for a while (a
    few seconds at most): what a click set off has reached the host whole,
    however busy the machine is. */
void settle (HostCallRecorder& recorder)
{
    auto quietSince = juce::Time::getMillisecondCounter();
    const auto giveUp = quietSince + 5000;

    for (auto now = quietSince; now - quietSince < 300 && now < giveUp; now = juce::Time::getMillisecondCounter())
    {
        runHostLoop (20);

        if (! recorder.take().empty())
            quietSince = juce::Time::getMillisecondCounter();
    }
}

using Calls = std::vector<std::pair<Kind, int>>;
} // namespace

// The host asks the plug-in which size it may give the window: between half
// and twice the default size, at its aspect ratio. The window follows, and
// the instance saves the size. A display that the host scales multiplies
// the user's size.
TEST (Vst3HostWindow, HonoursTheHostsResizeRequestsWithinTheLimitsAtTheAspectRatio)
{
    struct Case
    {
        const char* what;
        int width, height;
        juce::Rectangle<int> bounds;
        int savedSize;
    };
    const Case cases[] {
        // clang-format off
        { "half again",              975,  630,  { 975, 630 },  1500 },
        { "beyond the largest",      2600, 1680, { 1300, 840 }, 2000 },
        { "below the smallest",      200,  130,  { 325, 210 },  500 },
        { "too wide for its height", 1300, 420,  { 650, 420 },  1000 },
        // clang-format on
    };

    auto plugin = loadBuiltVst3();
    ASSERT_NE (plugin, nullptr);
    HostWindow window (*plugin);
    ASSERT_NE (window.editor, nullptr);
    EXPECT_EQ (window.editor->getLocalBounds(), juce::Rectangle<int> (650, 420)) << "a new instance at the default size";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (window.resizeTo (c.width, c.height), c.bounds);
        EXPECT_EQ (savedEditorSizeOf (*plugin), c.savedSize);
    }

    window.resizeTo (975, 630);
    window.editor->setScaleFactor (2.0f);
    runHostLoop (300);
    EXPECT_EQ (window.editor->getLocalBounds(), juce::Rectangle<int> (1950, 1260));
    EXPECT_EQ (savedEditorSizeOf (*plugin), 1500) << "the user's size stays the user's";
}

// A key typed into the focused position surface is one gesture the host
// hears whole: begin, the value, end, on the coordinate it moves.
TEST (Vst3HostWindow, EachArrowKeyOnTheSurfaceIsOneGestureToTheHost)
{
    XInput input;
    ASSERT_TRUE (input.isOpen());
    auto plugin = loadBuiltVst3();
    ASSERT_NE (plugin, nullptr);
    HostWindow window (*plugin);
    ASSERT_NE (window.editor, nullptr);
    HostCallRecorder recorder (*plugin);

    // A click on the ball, in the middle of the surface, gives the surface
    // the focus; the press moves the ball to where it lands. The window has
    // the size the user last gave an editor of the process.
    const auto scale = static_cast<float> (window.editor->getWidth()) / 650.0f;
    input.click (window.onScreen ((juce::Point<float> (190.0f, 216.0f) * scale).roundToInt()));
    settle (recorder);
    auto& x = *plugin->getParameters()[0];
    const auto before = x.getValue();

    input.type (XK_Right);
    EXPECT_EQ (nextCalls (recorder, 3), (Calls { { Kind::gestureBegin, 0 }, { Kind::value, 0 }, { Kind::gestureEnd, 0 } })) << "one gesture on x";
    EXPECT_NEAR (x.getValue(), before + 0.01f, 1.0e-3f) << "x moves in steps of 0.001";

    input.type (XK_Up);
    EXPECT_EQ (nextCalls (recorder, 3), (Calls { { Kind::gestureBegin, 1 }, { Kind::value, 1 }, { Kind::gestureEnd, 1 } })) << "one on y";
}
