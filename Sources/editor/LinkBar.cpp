#include "editor/LinkBar.h"

#include "core/CPlugin.h"
#include "editor/AddressBinding.h"
#include "editor/Palette.h"
#include "editor/RendererMenu.h"

namespace cmachine
{

LinkBar::LinkBar (CPlugin& processorToUse, const EditorLinks& linksToUse, juce::Component& focusAfterEntry)
    : processor (processorToUse),
      links (linksToUse)
{
    rendererButton.setTooltip ("renderers found on the network");
    rendererButton.onClick = [this] { showRendererMenu(); };
    linkLamp.describe = [this] { return describeLink(); };

    // The button opens the settings; it is lit while ADM-OSC is on.
    admButton.setClickingTogglesState (false);
    admButton.setTooltip ("ADM-OSC settings");
    admButton.onClick = [this] {
        if (onAdmClick != nullptr)
            onAdmClick();
    };

    for (auto* label : { &outPortLabel, &inPortLabel })
    {
        label->setFont (juce::Font (FontHeight::portLabel));
        label->setJustificationType (juce::Justification::right);
        // The port labels reach over the address field; clicks must get through to it.
        label->setInterceptsMouseClicks (false, false);
    }

    address = &bindings.add<AddressBinding> (links.renderer, addressEditor, focusAfterEntry);
    // The lamp follows "osc on" from every source, host automation included:
    // it shows whether anything is sent, and the controller sends by the parameter.
    bindings.follow (ConsumerSlot::editor, { ChangeCode::linkState, ChangeCode::oscSwitch }, [this] { showLinkState(); });
    // The ports keep their construction-time texts until the controller resets them.
    bindings.followChangesOnly (ConsumerSlot::editor, { ChangeCode::portsReset }, [this] { showPorts(); });
}

LinkBar::~LinkBar() = default;

void LinkBar::layOut (int width)
{
    addressLabel.setBounds (185, 12, 25, 25);
    addressEditor.setBounds (220, 14, 115, 22);
    outPortLabel.setBounds (287, 5, 150, 25);
    inPortLabel.setBounds (287, 19, 150, 25);
    linkLamp.setBounds (205, 19, 12, 12);
    rendererButton.setBounds (335, 14, 12, 22);
    admButton.setBounds (width - 75, 10, 60, 30);
}

void LinkBar::showPorts()
{
    const auto outPort = links.renderer.getOutPort();
    outPortLabel.setText ("port out " + juce::String (outPort), juce::sendNotification);
    inPortLabel.setText ("in " + juce::String (outPort + 1), juce::sendNotification);
}

void LinkBar::showLinkState()
{
    linkLamp.setState (getLinkLampState (links.renderer.isLinkAlive()));

    // The ADM-OSC settings are the process's: another editor or a restored
    // session may have changed them.
    admButton.setToggleState (links.adm.getAdmSettings().enabled, juce::dontSendNotification);
}

CLinkLamp::State LinkBar::getLinkLampState (bool linkAlive) const
{
    // The controller sends nothing for an object whose "osc on" is not 1,
    // whatever the renderer does.
    if (! processor.isOscOn())
        return CLinkLamp::State::off;

    return linkAlive ? CLinkLamp::State::alive : CLinkLamp::State::silent;
}

juce::String LinkBar::describeLink() const
{
    const auto status = links.renderer.getLinkStatus();
    return CLinkLamp::describeLink (getLinkLampState (status.alive), status.address, status.millisecondsSinceReport,
                                    RendererMenu::printableName (status.followedName), status.followedFrom, status.addressNotFound);
}

juce::PopupMenu LinkBar::createRendererMenu()
{
    // The menu may outlive the editor when the host closes the window: the
    // field goes with the bar.
    return RendererMenu::create (links.renderer.getRecentRemotes(), links.renderer.getRendererInUse(), links.renderer.getChosenRenderer(),
                                 [field = juce::Component::SafePointer<juce::Component> (&addressEditor), this] (const RemoteEntry& renderer) {
                                     if (field != nullptr)
                                         chooseRenderer (renderer);
                                 });
}

void LinkBar::showRendererMenu()
{
    // The list opens inside the editor's window, under the field, where a
    // snapshot of the window shows it too.
    createRendererMenu().showMenuAsync (juce::PopupMenu::Options()
                                            .withTargetComponent (&addressEditor)
                                            .withParentComponent (addressEditor.getParentComponent())
                                            .withMinimumWidth (rendererButton.getRight() - addressEditor.getX()));
}

void LinkBar::chooseRenderer (const RemoteEntry& renderer)
{
    // As if the user had typed the address, and the renderer's name is
    // remembered with it, so that the link follows it to another address.
    const juce::String chosenAddress (renderer.address);
    links.renderer.chooseRenderer (ChangeSource::editor, chosenAddress, renderer.name);
    address->showQuietly();
}

} // namespace cmachine
