// One full repaint of the editor's position surface, as the host asks for it
// while the user drags the instance's own ball: with 127 other instances in
// the session, whose objects the surface shows beneath its own, against a
// session of this instance alone. And the repaint after the others moved,
// which draws their layer again.
//
// Each repaint paints the surface whole into an image of its size, on the
// thread that runs the benchmark (the message thread), timed in its CPU time.
// At twice the editor's default size the surface paints into an image of
// twice its size, through the scale the editor gives it, which has four
// times the pixels.

#include "ObjectInstances.h"

#include "core/EditorViewExtension.h"
#include "editor/CPluginEditor.h"
#include "editor/CSurfaceSlider.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
using namespace cmachine;
using namespace cmachine::bench;

constexpr auto deliveryLimit = std::chrono::seconds (2);

/** Spreads the instances' objects over the pad, as a session places its voices. */
void placeAll (const ObjectInstances& instances, float offset)
{
    for (int index = 0; index < instances.size(); ++index)
    {
        const auto angle = 0.0491f * static_cast<float> (index) + offset;
        const auto radius = 0.1f + 0.35f * static_cast<float> (index % 16) / 15.0f;
        instances[index].setParameterValue (ChangeSource::host, ParameterIndex::x, 0.5f + radius * std::cos (angle));
        instances[index].setParameterValue (ChangeSource::host, ParameterIndex::y, 0.5f + radius * std::sin (angle));
    }
}

/** The editor of the first instance, after it has taken in the session. */
class OpenSurface
{
public:
    explicit OpenSurface (int instanceCount, int editorSize = EditorViewExtension::defaultSize)
        : instances (instanceCount, ObjectInstances::Timer::stopped)
    {
        placeAll (instances, 0.0f);
        instances[0].setEditorSize (editorSize);
        editor.reset (dynamic_cast<CPluginEditor*> (instances[0].createEditorIfNeeded()));
        editor->stopTimer();
        refresh();
    }

    /** The tick and the editor's refresh that follow changes. */
    void refresh()
    {
        instances.awaitDelivery (deliveryLimit);
        ObjectInstances::controller().timerCallback();
        editor->timerCallback();
    }

    CSurfaceSlider& surface() const { return *dynamic_cast<CSurfaceSlider*> (editor->getChildComponent (0)); }
    int othersShown() const { return static_cast<int> (surface().getOthers().size()); }

    ObjectInstances instances;
    std::unique_ptr<CPluginEditor> editor;
};

void surfaceRepaint (benchmark::State& state)
{
    OpenSurface open (static_cast<int> (state.range (0)));
    auto& surface = open.surface();
    juce::Image image (juce::Image::ARGB, surface.getWidth(), surface.getHeight(), true);
    juce::Graphics g (image);

    for (auto _ : state)
        surface.paintEntireComponent (g, false);

    state.counters["others"] = open.othersShown();
}

void surfaceRepaintAtTwiceTheSize (benchmark::State& state)
{
    OpenSurface open (static_cast<int> (state.range (0)), EditorViewExtension::largestSize);
    auto& surface = open.surface();
    constexpr auto scale = 2.0f;
    juce::Image image (juce::Image::ARGB, juce::roundToInt (scale * static_cast<float> (surface.getWidth())),
                       juce::roundToInt (scale * static_cast<float> (surface.getHeight())), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));

    for (auto _ : state)
        surface.paintEntireComponent (g, false);

    state.counters["others"] = open.othersShown();
}

void surfaceRepaintAfterOthersMoved (benchmark::State& state)
{
    OpenSurface open (static_cast<int> (state.range (0)));
    auto& surface = open.surface();
    juce::Image image (juce::Image::ARGB, surface.getWidth(), surface.getHeight(), true);
    juce::Graphics g (image);

    // Two sets of positions, taken in turn: every repaint finds the others moved.
    std::array<std::vector<CSurfaceSlider::OtherObject>, 2> sets;

    for (auto& set : sets)
    {
        placeAll (open.instances, static_cast<float> (&set - sets.data()) * 0.02f);
        open.refresh();
        set = surface.getOthers();
    }

    std::size_t turn = 0;

    for (auto _ : state)
    {
        surface.setOthers (sets[turn++ % 2]);
        surface.paintEntireComponent (g, false);
    }

    state.counters["others"] = open.othersShown();
}
} // namespace

BENCHMARK (surfaceRepaint)->ArgName ("instances")->Arg (1)->Arg (128)->Repetitions (5)->ReportAggregatesOnly (true)->Unit (benchmark::kMicrosecond);
BENCHMARK (surfaceRepaintAtTwiceTheSize)->ArgName ("instances")->Arg (128)->Repetitions (5)->ReportAggregatesOnly (true)->Unit (benchmark::kMicrosecond);
BENCHMARK (surfaceRepaintAfterOthersMoved)->ArgName ("instances")->Arg (128)->Repetitions (5)->ReportAggregatesOnly (true)->Unit (benchmark::kMicrosecond);
