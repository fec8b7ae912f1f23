#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace cmachine
{

class CPlugin;

/** One point of an object, each coordinate 0..1, as its parameters hold it. */
struct ObjectPoint
{
    float x = 0.5f, y = 0.5f, z = 0.5f;

    bool operator== (const ObjectPoint& other) const noexcept { return x == other.x && y == other.y && z == other.z; }
    bool operator!= (const ObjectPoint& other) const noexcept { return ! (*this == other); }
};

/** One instance of the session as an editor shows it. */
struct SessionEntry
{
    static constexpr int noReport = -1;

    /** Whose entry this is: an editor tells its own instance from the others
        by it. Only compared, never followed: the instance may be gone by the
        time the entry is read. */
    const CPlugin* instance = nullptr;
    int objectNumber = 0;
    int layerNumber = 0;
    ObjectPoint position;
    ObjectPoint partner;
    bool pairOn = false;
    bool oscOn = false;
    juce::String trackName;                 ///< empty while the host has named no track
    int millisecondsSinceReport = noReport; ///< since the renderer last reported the object number

    /** Whether the renderer reported the object within the time the link counts as alive. */
    bool wasReportedWithin (int milliseconds) const noexcept
    {
        return millisecondsSinceReport != noReport && millisecondsSinceReport < milliseconds;
    }
};

/** Another computer of the session as an editor shows it: its name and the
    object numbers its plug-in hosts drive with "osc on", as it announced
    them. Only shown: nothing of it reaches a parameter. */
struct ComputerEntry
{
    juce::String name; ///< printable
    juce::String address;
    std::vector<int> drivenObjects; ///< ascending
};

/** Every instance of the session, read in one step, in the order they came,
    and the objects that other computers drive. */
struct SessionSnapshot
{
    std::uint64_t revision = 0;
    std::vector<SessionEntry> entries;
    std::vector<ComputerEntry> otherComputers; ///< in the order first heard
};

/** What an editor sees of the other instances of its process: the plug-in's
    entry unit hands it to each editor it makes (EditorLinks), so that no
    editor reaches for the process-wide controller itself.

    The revision counts the changes of what a snapshot holds (numbers,
    positions, pair, "osc on", layer, track names, instances that come or
    go, what the other computers drive), so that a reader reads the session again only when it changed; the
    time since a report is not counted, since it changes by itself.
    Message thread, except getSessionRevision, which any thread may call. */
class SessionView
{
public:
    virtual ~SessionView() = default;

    virtual std::uint64_t getSessionRevision() const noexcept = 0;

    /** The session now; its revision is read before its entries, so a change
        during the read shows up as a newer revision. */
    virtual SessionSnapshot readSession() const = 0;
};

} // namespace cmachine
