#pragma once

#include "editor/CDigital.h"
#include "editor/FieldBinding.h"

#include <functional>

namespace cmachine
{

class CPlugin;

/** The object number field with its arrows: a number typed into the field
    is applied when it loses the focus, by the leading-integer rule and
    limited by the parameter's range; the arrows step the number, wrapping
    around the range instead of stopping at its ends. Both go through the
    processor's own setter, which also forgets what the links last sent for
    the old number. The field shows the number again when the object's code
    comes to slot 0. */
class ObjectNumberBinding : public FieldBinding
{
public:
    ObjectNumberBinding (CPlugin& processor, CDigital& numberBox, juce::Component& focusAfterReturn);
    ~ObjectNumberBinding() override;

    void show() override;

    /** Called after an arrow stepped the number, which the field shows when
        the code comes back: for what shows it at once (the surface). */
    std::function<void()> onStep;

private:
    void commit (const juce::String& typed) override;
    void step (juce::Button& arrow, bool upwards);

    CPlugin& processor;
    CDigital& numberBox;
};

} // namespace cmachine
