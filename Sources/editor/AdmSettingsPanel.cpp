/*
 * Shows and edits settings that the panel does not store. An edit reads the current settings from
 * links, changes its own part, hands them back and then redraws from links, so a refused value
 * gives way to the one in force. Redrawing sends no notifications, which keeps a shown value from
 * counting as an edit. The status texts are built by functions that depend on their arguments
 * alone. The panel holds a reference to the AdmConsole, which must outlive it.
 */
#include "editor/AdmSettingsPanel.h"

#include "editor/Palette.h"

namespace cmachine
{

namespace
{
constexpr float statusFontHeight = 12.0f;
} // namespace

// Reads nothing from links: the settings and the status appear once refresh is called.
AdmSettingsPanel::AdmSettingsPanel (AdmConsole& linksToUse)
    : links (linksToUse)
{
    setName ("ADM settings");
    // The focus moves here when Return is pressed in a field, which commits it.
    setWantsKeyboardFocus (true);

    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setFont (juce::Font (FontHeight::label, juce::Font::bold));
    // A click on this button only hides the panel; if it toggled, the button would be lit when the
    // panel is shown again.
    closeButton.setClickingTogglesState (false);

    for (auto* label : { &stateLabel, &countsLabel })
    {
        label->setFont (juce::Font (statusFontHeight));
        label->setJustificationType (juce::Justification::centredLeft);
    }

    for (auto* field : { &targetField, &targetPortField, &listenPortField })
        field->addListener (this);

    for (auto* button : { &sendButton, &closeButton, &bundleButton })
        button->addListener (this);

    bundleButton.setTooltip ("packs what each tick sends into OSC bundles of one network packet; "
                             "leave it off for receivers that read plain messages only");

    // The list's type is spelled out because labels, buttons and fields have no common pointer
    // type that could be deduced.
    for (auto* child : std::initializer_list<juce::Component*> { &titleLabel, &sendButton, &targetLabel, &targetField, &targetPortField,
                                                                 &listenLabel, &listenPortField, &closeButton, &stateLabel, &countsLabel,
                                                                 &bundleButton })
        addAndMakeVisible (child);

    // Setting the size calls resized, which places the children.
    setSize (panelWidth, panelHeight);
}

AdmSettingsPanel::~AdmSettingsPanel() = default;

void AdmSettingsPanel::paint (juce::Graphics& g)
{
    paintPopUpPanel (g, getLocalBounds());
}

void AdmSettingsPanel::resized()
{
    titleLabel.setBounds (8, 6, 90, 24);
    closeButton.setBounds (100, 6, 66, 28);
    sendButton.setBounds (172, 6, 70, 28);
    targetLabel.setBounds (4, 40, 56, 22);
    targetField.setBounds (62, 40, 112, 22);
    targetPortField.setBounds (180, 40, 62, 22);
    listenLabel.setBounds (4, 70, 56, 22);
    listenPortField.setBounds (62, 70, 62, 22);
    bundleButton.setBounds (172, 68, 70, 28);
    stateLabel.setBounds (6, 98, 238, 18);
    // Taller than the state line because describeCounts returns two lines of text.
    countsLabel.setBounds (6, 116, 238, 34);
}

//==============================================================================
void AdmSettingsPanel::refresh()
{
    const auto settings = links.getAdmSettings();
    // With a notification, a changed state would arrive in buttonClicked and apply settings in the
    // middle of this refresh.
    sendButton.setToggleState (settings.enabled, juce::dontSendNotification);
    bundleButton.setToggleState (settings.bundling, juce::dontSendNotification);
    showField (targetField, settings.targetAddress);
    showField (targetPortField, juce::String (settings.targetPort));
    showField (listenPortField, juce::String (settings.listenPort));
    refreshStatus();
}

// Leaves fields and switches alone, so it can run often without disturbing an edit. The settings
// are read again because the state line names the target and the listening port.
void AdmSettingsPanel::refreshStatus()
{
    const auto status = links.getAdmStatus();
    const auto settings = links.getAdmSettings();
    stateLabel.setText (describeState (settings, status), juce::dontSendNotification);
    stateLabel.setTooltip (explainState (settings, status));
    countsLabel.setText (describeCounts (status), juce::dontSendNotification);
}

void AdmSettingsPanel::showField (juce::TextEditor& field, const juce::String& text)
{
    // What the user is typing stays until it is committed.
    if (! field.hasKeyboardFocus (true))
        field.setText (text, false);
}

juce::String AdmSettingsPanel::describeState (const AdmSettings& settings, const AdmConsole::AdmStatus& status)
{
    // The first obstacle found decides the text: while sending fails, the state of the listening
    // port is not mentioned.
    if (! settings.enabled)
        return "off: nothing sent, nothing heard";

    const auto target = settings.targetAddress + ":" + juce::String (settings.targetPort);

    if (! status.sending)
        return "cannot send to " + target;

    const auto port = juce::String (settings.listenPort);

    if (! status.listening)
        return "sending to " + target + ", port " + port + " in use";

    return "sending to " + target + ", hearing on " + port + (status.relayed ? " (relayed)" : "");
}

juce::String AdmSettingsPanel::explainState (const AdmSettings& settings, const AdmConsole::AdmStatus& status)
{
    const auto port = "port " + juce::String (settings.listenPort);

    // In these two cases the state line says nothing of the listening port, so an empty text
    // clears any earlier tooltip.
    if (! settings.enabled || ! status.sending)
        return {};

    if (! status.listening)
        return port + " is in use by another program of this computer: no ADM-OSC is heard until it is free";

    if (status.relayed)
        return "another host process of this computer holds " + port + " and relays what arrives there to this one";

    return {};
}

juce::String AdmSettingsPanel::describeCounts (const AdmConsole::AdmStatus& status)
{
    const auto count = [] (std::uint64_t value) { return juce::String (static_cast<juce::int64> (value)); };
    return "dropped " + count (status.messagesDropped) + ", clamped " + count (status.messagesClamped) + ", not used "
        + count (status.messagesNotUsed) + "\nfrom strangers " + count (status.datagramsFromStrangers);
}

std::optional<int> AdmSettingsPanel::readPort (const juce::String& text)
{
    const auto port = text.getIntValue();

    // Each test catches what the others let through. The digits test refuses "80x", which would
    // read as 80. Printing the number back refuses "080", and also an empty text, which passes the
    // digits test but reads as 0. "0" survives both and is left to the range check.
    if (! text.containsOnly ("0123456789") || juce::String (port) != text || ! AdmSettings::isPort (port))
        return std::nullopt;

    return port;
}

//==============================================================================
void AdmSettingsPanel::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // Taking the focus away makes the field lose it, which commits the text.
    grabKeyboardFocus();
}

void AdmSettingsPanel::textEditorFocusLost (juce::TextEditor& field)
{
    commit (field);
}

void AdmSettingsPanel::commit (juce::TextEditor& field)
{
    // Starting from the settings in force means that a commit changes one value at most, and text
    // waiting in another field is not picked up.
    auto settings = links.getAdmSettings();
    const auto text = field.getText();

    // Each branch tests the field and its text together, so unusable text matches none of them.
    // With "70000" as a port, the settings go to apply unchanged, and its refresh puts the old
    // port back, as the field no longer has the focus.
    if (&field == &targetField && AdmSettings::isIPv4Text (text))
        settings.targetAddress = text;
    else if (&field == &targetPortField && readPort (text))
        settings.targetPort = *readPort (text);
    else if (&field == &listenPortField && readPort (text))
        settings.listenPort = *readPort (text);

    apply (settings);
}

void AdmSettingsPanel::buttonClicked (juce::Button* button)
{
    // Returns before the switches are read, so closing applies no settings.
    if (button == &closeButton)
    {
        setVisible (false);
        return;
    }

    // The clicked switch has already toggled when this runs, so both states can be read without
    // asking which button it was. If the link refuses the settings, the refresh in apply turns the
    // switch back.
    auto settings = links.getAdmSettings();
    settings.enabled = sendButton.getToggleState();
    settings.bundling = bundleButton.getToggleState();
    apply (settings);
}

void AdmSettingsPanel::apply (const AdmSettings& settings)
{
    // Refused settings leave the link as it was; the fields then show
    // what holds.
    links.setAdmSettings (settings);
    refresh();
}

} // namespace cmachine
