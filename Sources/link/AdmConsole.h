#pragma once

#include "link/AdmSettings.h"

#include <cstdint>

namespace cmachine
{

/** What an editor sees and sets of the ADM-OSC link: its settings and what
    it counts. Handed to the editor as the renderer's console is
    (RendererConsole). Message thread. */
class AdmConsole
{
public:
    virtual ~AdmConsole() = default;

    /** Replaces the ADM-OSC settings; false, and nothing changes, when the
        link refuses them (AdmLink::setSettings). */
    virtual bool setAdmSettings (const AdmSettings& settings) = 0;
    virtual AdmSettings getAdmSettings() const = 0;

    /** The ADM-OSC side as the editor shows it, read in one step. */
    struct AdmStatus
    {
        bool sending = false;
        bool listening = false; ///< the listen port is open, here or in another host process of the computer
        std::uint64_t datagramsFromStrangers = 0;
        std::uint64_t messagesDropped = 0;    ///< malformed, not finite, or over the matching budget
        std::uint64_t messagesClamped = 0;    ///< taken, with a value clamped into its range
        std::uint64_t messagesNotUsed = 0;    ///< ADM-OSC that nothing here takes
        std::uint64_t messagesOverBudget = 0; ///< of those dropped: patterns that the matching budget had no time for
        bool relayed = false;                 ///< another host process of the computer holds the listen port and relays it
    };

    virtual AdmStatus getAdmStatus() const = 0;
};

} // namespace cmachine
