// Runs one plug-in instance for some seconds and prints where its link points
// whenever that changes, for the discovery scenarios between namespaces:
//
//   cm_controller_probe <seconds>
//       TARGET <ms since start> <renderer address> <out port> <in port>
//       DESTROYED <ms>
//
// It starts service discovery: run it only inside a network namespace made
// for the test (it moves itself into one when started in the machine's own).

#include "NetworkIsolation.h"

#include "core/CPlugin.h"
#include "link/CController.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2 || ! cmachine::isolation::isolateFromMachineNetwork())
        return 2;

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto started = juce::Time::getMillisecondCounter();
    const auto elapsed = [started] { return juce::Time::getMillisecondCounter() - started; };
    const auto seconds = juce::String (argv[1]).getIntValue();

    auto plugin = std::make_unique<cmachine::CPlugin>();
    auto* controller = cmachine::CController::getInstance();
    juce::String lastTarget;

    while (elapsed() < static_cast<juce::uint32> (seconds) * 1000)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        const auto target = controller->getRendererAddress() + " " + juce::String (controller->getOutPort())
                          + " " + juce::String (controller->getInPort());

        if (target != lastTarget)
        {
            std::cout << "TARGET " << elapsed() << " " << target << std::endl;
            lastTarget = target;
        }
    }

    plugin.reset();
    std::cout << "DESTROYED " << elapsed() << std::endl;
    return 0;
}
