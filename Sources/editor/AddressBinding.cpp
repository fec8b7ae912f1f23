#include "editor/AddressBinding.h"

#include "core/CPlugin.h"
#include "link/RendererConsole.h"

namespace cmachine
{

AddressBinding::AddressBinding (CPlugin&, RendererConsole& renderer, juce::TextEditor& fieldToBind, juce::Component& focusTarget)
    : FieldBinding (fieldToBind, focusTarget, ConsumerSlot::editor, { ChangeCode::rendererAddress }),
      links (renderer)
{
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
    // The link refuses an address that names no single host; the field
    // then shows the address in use again.
    if (juce::IPAddress (typed).toString() == typed)
        links.setRendererAddress (ChangeSource::editor, typed);

    if (links.getRendererAddress() != typed)
        showQuietly();
}

} // namespace cmachine
