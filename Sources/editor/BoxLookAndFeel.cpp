/*
 * Uses one font height for the closed box and its list.
 */
#include "editor/BoxLookAndFeel.h"

namespace cmachine
{

juce::Font BoxLookAndFeel::getPopupMenuFont() { return juce::Font (fontHeight); }
juce::Font BoxLookAndFeel::getComboBoxFont (juce::ComboBox&) { return juce::Font (fontHeight); }

} // namespace cmachine
