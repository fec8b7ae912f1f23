/*
 * Sends random reports for every object from a thread of its own and interrupts them with pauses
 * in which the renderer is stopped. Each tick first decides whether to stop or restart, then
 * reports unless a pause is under way. The random generator and the pause counter belong to that
 * thread once it runs; the counts read from outside are atomic.
 */
#include "RendererLoad.h"

namespace cmachine::soak
{

namespace
{
constexpr int ticksBetweenRestartsOnAverage = 250;
constexpr int shortestPauseTicks = 15;
constexpr int longestPauseTicks = 75;

juce::String objectText (int object) { return juce::String (object); }
} // namespace

// The thread is the last member declared, so everything run uses is initialised before it starts.
RendererLoad::RendererLoad (testing::InProcessRenderer& rendererToUse, int count, std::uint32_t seed)
    : renderer (rendererToUse), objectCount (count), random (seed), thread ([this] { run(); })
{
}

RendererLoad::~RendererLoad()
{
    // The join comes before the start, so run cannot stop the renderer again afterwards, even if
    // it ended in the middle of a pause.
    running = false;
    thread.join();
    renderer.start();
}

void RendererLoad::run()
{
    auto next = std::chrono::steady_clock::now();

    while (running.load())
    {
        restartNowAndThen();

        if (pauseTicks == 0)
            reportEveryObject();

        // At 50 reports a second a tick is 20 ms. The next one is counted from the schedule and
        // not from now, so a late tick is made up by shorter waits.
        next += std::chrono::milliseconds (1000 / reportsPerSecond);
        std::this_thread::sleep_until (next);
    }
}

void RendererLoad::restartNowAndThen()
{
    // A pause of 15 ticks ends on the 15th call after the stop, 300 ms later; 75 ticks make 1.5 s.
    // Returning here keeps the same tick from stopping the renderer again.
    if (pauseTicks > 0 && --pauseTicks == 0)
    {
        renderer.start();
        ++restarts;
        return;
    }

    // One chance in 250 per tick gives about 5 s of running between pauses.
    if (pauseTicks == 0 && std::uniform_int_distribution<int> (1, ticksBetweenRestartsOnAverage) (random) == 1)
    {
        renderer.stop();
        pauseTicks = std::uniform_int_distribution<int> (shortestPauseTicks, longestPauseTicks) (random);
    }
}

void RendererLoad::reportEveryObject()
{
    for (int object = 1; object <= objectCount; ++object)
        if (renderer.send (reportFor (object)))
            ++messagesSent;

    // One of 51 outcomes, so the master level goes out about once a second; it is not counted in
    // messagesSent.
    if (std::uniform_int_distribution<int> (0, reportsPerSecond) (random) == 0)
        renderer.send (juce::OSCMessage ("/cm/plugin/master/level", std::uniform_real_distribution<float> (-84.0f, 12.0f) (random)));
}

juce::OSCMessage RendererLoad::reportFor (int object)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const auto layer = juce::String (std::uniform_int_distribution<int> (1, 12) (random));
    const auto level = std::uniform_real_distribution<float> (-84.0f, 12.0f) (random);
    const auto onOff = static_cast<juce::int32> (random() % 2);

    // Outcomes 10 to 19 share the default, so half the reports are positions and each other
    // quantity gets one in twenty.
    switch (std::uniform_int_distribution<int> (0, 19) (random))
    {
        case 0: return { "/cm/plugin/obj/render/width/" + objectText (object), 2.0f * unit (random) };
        case 1: return { "/cm/plugin/rev/obj/level/" + objectText (object), level };
        case 2: return { "/cm/plugin/rev/obj/on/" + objectText (object), onOff };
        case 3: return { "/cm/plugin/obj/curve/pos/" + objectText (object), unit (random) };
        case 4: return { "/cm/plugin/obj/space/" + objectText (object), static_cast<juce::int32> (random() % 5) };
        case 5: return { "/cm/plugin/obj/render/mode/" + objectText (object), static_cast<juce::int32> (random() % 3) };
        case 6: return { "/cm/plugin/obj/pair/spread/" + objectText (object), 2.0f * unit (random) };
        case 7: return { "/cm/plugin/obj/pair/on/" + objectText (object), onOff };
        case 8: return { "/cm/plugin/layer/" + layer + "/obj/level/" + objectText (object), level };
        case 9: return { "/cm/plugin/layer/" + layer + "/obj/on/" + objectText (object), onOff };
        default: return { "/cm/plugin/obj/pos/xyz/" + objectText (object), unit (random), unit (random), unit (random) };
    }
}

} // namespace cmachine::soak
