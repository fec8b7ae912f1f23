#pragma once

#include "editor/CButton.h"
#include "editor/CLabel.h"
#include "editor/SessionSummary.h"
#include "link/SessionView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace cmachine
{

class CPlugin;

/** The pop-up list of every instance of the session, opened from the object
    number's label: object number, track name, layer, "osc on", and whether
    the renderer reported the object within the last 5 s; below them, set
    apart by a line, the objects that other computers drive, each with its
    computer's name. The rows of an object number that several instances
    share, or that this computer and another drive, are marked in the
    warning colour; the editor's own instance is written in the accent.
    Read-only.

    While open it reads the session again whenever the editor hands it a new
    snapshot and once a second, since a report's age changes by itself. */
class SessionListPanel : public juce::Component,
                         public juce::SettableTooltipClient,
                         private juce::TableListBoxModel,
                         private juce::Button::Listener,
                         private juce::Timer
{
public:
    SessionListPanel (SessionView& session, const CPlugin& self);
    ~SessionListPanel() override;

    /** Opens the list with the session as it is now. */
    void open();

    /** Shows the rows of a snapshot; nothing is redrawn when they are the same. */
    void show (const SessionSnapshot& snapshot);

    const std::vector<SessionSummary::Row>& getRows() const noexcept { return rows; }

    /** The text of a cell as the list shows it. */
    juce::String getCellText (int row, int column) const;

    void paint (juce::Graphics&) override;
    void resized() override;

    enum Column
    {
        objectColumn = 1,
        trackColumn,
        layerColumn,
        oscColumn,
        reportedColumn
    };

    static constexpr int panelWidth = 300;
    static constexpr int panelHeight = 320;
    static constexpr int refreshIntervalMs = 1000;
    /** What the track column says before another computer's name. */
    static constexpr const char* onComputerPrefix = "on ";

private:
    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int column, int width, int height, bool selected) override;
    bool isFirstOfOtherComputers (int row) const;
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;
    void visibilityChanged() override;

    SessionView& session;
    const CPlugin& self;
    std::vector<SessionSummary::Row> rows;
    CLabel titleLabel { "session title", "every instance of the session" };
    juce::TableListBox table { "session", this };
    CButton closeButton { "close" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SessionListPanel)
};

} // namespace cmachine
