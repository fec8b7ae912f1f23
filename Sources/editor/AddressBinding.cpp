#include "editor/AddressBinding.h"

#include "core/CPlugin.h"
#include "link/RendererConsole.h"
#include "link/TargetAddress.h"

namespace cmachine
{

AddressBinding::AddressBinding (CPlugin&, RendererConsole& renderer, juce::TextEditor& fieldToBind, juce::Component& focusTarget)
    : FieldBinding (fieldToBind, focusTarget, ConsumerSlot::editor, { ChangeCode::rendererAddress }),
      links (renderer)
{
    // A host name as well as an address.
    field.setInputRestrictions (TargetAddress::longestHostName, TargetAddress::hostNameCharacters);
}

AddressBinding::~AddressBinding() = default;

void AddressBinding::show()
{
    field.setText (links.getRendererAddress());
}

void AddressBinding::showQuietly()
{
    field.setText (links.getRendererAddress(), false);
}

void AddressBinding::commit (const juce::String& typed)
{
    // An address is applied only as text that comes back unchanged from
    // parsing and printing: four decimal parts of 0 to 255, without leading
    // zeros. A host name is applied as typed; the link looks it up on its
    // sending thread. The link refuses an address that names no single host;
    // the field then shows the address in use again.
    if (juce::IPAddress (typed).toString() == typed || TargetAddress::isHostName (typed))
        links.setRendererAddress (ChangeSource::editor, typed);

    if (links.getRendererAddress() != typed)
        showQuietly();
}

} // namespace cmachine
