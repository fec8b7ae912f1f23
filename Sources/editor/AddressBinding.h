#pragma once

#include "editor/FieldBinding.h"

namespace cmachine
{

class CPlugin;
class RendererConsole;

/** The renderer's address field: a typed address is applied, on the
    editor's behalf, when the field loses the focus and the text comes back
    unchanged from parsing and printing (four decimal parts of 0 to 255,
    without leading zeros); the field shows the address in use when the
    address's code comes to slot 0, and again when the link refused one. */
class AddressBinding : public FieldBinding
{
public:
    AddressBinding (CPlugin& processor, RendererConsole& renderer, juce::TextEditor& field, juce::Component& focusAfterReturn);
    ~AddressBinding() override;

    void show() override;

    /** Shows the address in use without telling the field's listeners. */
    void showQuietly();

private:
    void commit (const juce::String& typed) override;

    RendererConsole& links;
};

} // namespace cmachine
