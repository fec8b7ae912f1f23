#pragma once

#include "link/IncomingReport.h"

#include <juce_osc/juce_osc.h>

namespace cmachine::testing
{

/** The report the renderer's inbox makes of the message: its address
    classified, its first arguments kept by their type. */
inline IncomingReport reportOf (const juce::OSCMessage& message)
{
    IncomingReport report (message.getAddressPattern().toString().toStdString(), message.size());

    for (int index = 0; index < message.size(); ++index)
    {
        const auto& argument = message[index];

        if (argument.isFloat32())
            report.setFloat (index, argument.getFloat32());
        else if (argument.isInt32())
            report.setInt (index, argument.getInt32());
    }

    return report;
}

} // namespace cmachine::testing
