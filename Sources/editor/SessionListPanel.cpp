/*
 * Shows the rows that SessionSummary makes of a session snapshot in a read-only table. Snapshots
 * arrive through show, from open, from the timer or from the owner, and rows is replaced only when
 * the new ones differ. The table then pulls count, background and text from rows through the model
 * callbacks. Visibility drives the timer: open makes the panel visible, the close button hides it,
 * and visibilityChanged starts or stops the refresh.
 */
#include "editor/SessionListPanel.h"

#include "editor/Palette.h"

namespace cmachine
{

namespace
{
constexpr float cellFontHeight = 13.0f;
constexpr int rowHeight = 20;
constexpr int headerHeight = 22;

juce::String yesOrNo (bool value)
{
    return value ? "yes" : "no";
}
} // namespace

SessionListPanel::SessionListPanel (SessionView& sessionToShow, const CPlugin& ownInstance)
    : session (sessionToShow),
      self (ownInstance)
{
    setName ("session list");

    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setFont (juce::Font (FontHeight::label, juce::Font::bold));
    // The button only closes the panel, so a click must not leave it switched on.
    closeButton.setClickingTogglesState (false);
    closeButton.addListener (this);

    auto& header = table.getHeader();
    // Not sortable, movable or hidable: a read-only list, always in one order.
    const auto fixed = juce::TableHeaderComponent::visible;
    // The numbers are the width, the least width and -1 for no upper limit. The five widths add up
    // to 274, which fits the 284 that resized gives the table at the default panel width.
    header.addColumn ("obj", objectColumn, 44, 30, -1, fixed);
    header.addColumn ("track", trackColumn, 110, 40, -1, fixed);
    header.addColumn ("layer", layerColumn, 40, 30, -1, fixed);
    header.addColumn ("osc", oscColumn, 36, 30, -1, fixed);
    header.addColumn ("heard", reportedColumn, 44, 30, -1, fixed);
    header.setColour (juce::TableHeaderComponent::backgroundColourId, Palette::panel);
    header.setColour (juce::TableHeaderComponent::textColourId, Palette::text);
    header.setColour (juce::TableHeaderComponent::outlineColourId, Palette::background);
    setTooltip ("heard: the renderer reported the object within the last 5 s");

    table.setHeaderHeight (headerHeight);
    table.setRowHeight (rowHeight);
    table.setColour (juce::ListBox::backgroundColourId, Palette::background);
    table.setColour (juce::ListBox::outlineColourId, Palette::field);
    table.setOutlineThickness (1);

    for (auto* child : std::initializer_list<juce::Component*> { &titleLabel, &table, &closeButton })
        addAndMakeVisible (child);

    // Setting the size calls resized, which places the children.
    setSize (panelWidth, panelHeight);
}

SessionListPanel::~SessionListPanel() = default;

void SessionListPanel::open()
{
    // The rows are brought up to date before the panel appears, so that it does not open with
    // those of its last use.
    show (session.readSession());
    setVisible (true);
}

void SessionListPanel::show (const SessionSnapshot& snapshot)
{
    auto next = SessionSummary::rowsOf (snapshot, self);

    // The timer brings a snapshot every second, mostly with nothing new; comparing whole rows
    // spares the table a redraw each time.
    if (next == rows)
        return;

    rows = std::move (next);
    // The table asks getNumRows for the new count here, so rows must already be replaced. The
    // repaint is for rows whose content changed while their number did not.
    table.updateContent();
    table.repaint();
}

juce::String SessionListPanel::getCellText (int row, int column) const
{
    // A row outside the list gives an empty text instead of an access past the end of the vector.
    if (row < 0 || row >= static_cast<int> (rows.size()))
        return {};

    const auto& shown = rows[static_cast<std::size_t> (row)];
    // A computer name is what tells an object driven elsewhere from an instance on this computer,
    // whose row leaves it empty.
    const auto elsewhere = shown.computer.isNotEmpty();

    switch (column)
    {
        case objectColumn:
            // The mark says it in words as well as in colour.
            return juce::String (shown.objectNumber) + (shown.duplicate ? " !" : "");
        case trackColumn:
            return elsewhere ? onComputerPrefix + shown.computer : shown.trackName;
        case layerColumn:
            // Another computer tells only which objects it drives.
            return elsewhere ? juce::String() : juce::String (shown.layerNumber);
        case oscColumn:
            return shown.oscOn ? "on" : "off";
        case reportedColumn:
            return elsewhere ? juce::String() : yesOrNo (shown.reported);
        default:
            return {};
    }
}

//==============================================================================
void SessionListPanel::paint (juce::Graphics& g)
{
    paintPopUpPanel (g, getLocalBounds());
}

void SessionListPanel::resized()
{
    titleLabel.setBounds (8, 6, 200, 24);
    closeButton.setBounds (getWidth() - 72, 6, 64, 26);
    // The table starts 38 down and is 46 less than the panel in height, which leaves 8 free at the
    // bottom.
    table.setBounds (8, 38, getWidth() - 16, getHeight() - 46);
}

//==============================================================================
int SessionListPanel::getNumRows()
{
    return static_cast<int> (rows.size());
}

void SessionListPanel::paintRowBackground (juce::Graphics& g, int row, int, int, bool)
{
    const auto duplicate = row >= 0 && row < static_cast<int> (rows.size()) && rows[static_cast<std::size_t> (row)].duplicate;
    // The warning colour replaces the stripe on a duplicate; other rows alternate, even ones in
    // the background colour.
    g.fillAll (duplicate ? Palette::warning.withAlpha (0.35f) : (row % 2 == 0 ? Palette::background : Palette::track));
}

void SessionListPanel::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    if (row < 0 || row >= static_cast<int> (rows.size()))
        return;

    const auto& shown = rows[static_cast<std::size_t> (row)];
    g.setColour (shown.own ? Palette::accent : Palette::text);
    g.setFont (juce::Font (cellFontHeight));
    g.drawText (getCellText (row, column), 4, 0, width - 8, height, juce::Justification::centredLeft, true);

    // The other computers' objects stand apart from this computer's instances.
    if (isFirstOfOtherComputers (row))
    {
        g.setColour (Palette::thumb);
        // Each cell draws the line across its own width, and the cells of the row together make it
        // one line.
        g.fillRect (0, 0, width, 1);
    }
}

// Relies on rowsOf placing the other computers' rows last. With two own rows and then two from
// elsewhere, row 2 gets the line; with rows from elsewhere only, row 0 does. The range checks and
// the test for row 0 come first, so that neither lookup leaves the vector.
bool SessionListPanel::isFirstOfOtherComputers (int row) const
{
    const auto elsewhere = [this] (int index) { return rows[static_cast<std::size_t> (index)].computer.isNotEmpty(); };
    return row >= 0 && row < static_cast<int> (rows.size()) && elsewhere (row) && (row == 0 || ! elsewhere (row - 1));
}

void SessionListPanel::buttonClicked (juce::Button*)
{
    // Hiding the panel also stops the timer, through visibilityChanged.
    setVisible (false);
}

void SessionListPanel::timerCallback()
{
    show (session.readSession());
}

void SessionListPanel::visibilityChanged()
{
    // Only an open list reads the session by itself.
    if (isVisible())
        startTimer (refreshIntervalMs);
    else
        stopTimer();
}

} // namespace cmachine
