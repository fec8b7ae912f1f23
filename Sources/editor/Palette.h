#pragma once

#include <juce_graphics/juce_graphics.h>

namespace cmachine
{

/** The editor's colours: near-black backgrounds, mid-grey controls, light-grey
    text and one warm yellow accent for values, thumbs and selected states. */
namespace Palette
{
inline const juce::Colour panel { 0xff333333 };           ///< editor panel, button outlines
inline const juce::Colour control { 0xff525252 };         ///< knob discs, buttons when off
inline const juce::Colour background { 0xff222222 };      ///< editor and surface background, dividers
inline const juce::Colour field { 0xff424242 };           ///< text fields, combo boxes, surface lines
inline const juce::Colour ring { 0xffcecece };            ///< highlight ring of the active ball
inline const juce::Colour text { 0xffb4b4b4 };            ///< all light text
inline const juce::Colour dark { 0xff202020 };            ///< text on lit buttons, arrow buttons
inline const juce::Colour track { 0xff252525 };           ///< slider tracks, knob background arcs
inline const juce::Colour thumb { 0xff7a7a7a };           ///< slider thumbs
inline const juce::Colour accent { 0xffffcc41 };          ///< markers, value arcs, balls
inline const juce::Colour buttonAccent { 0xfffccc41 };    ///< toggle buttons that are on
inline const juce::Colour buttonHighlight { 0xff616161 }; ///< a button that is off, under the mouse
inline const juce::Colour dimmedAccent { 0xff7a662e };    ///< the other instances' balls: the accent at 40 % over the background
inline const juce::Colour warning { 0xffd9513c };         ///< what the user must look at: an object number in use twice
} // namespace Palette

/** The palette by number, 0 to 14; any other number gives opaque black. */
juce::Colour paletteColour (int index) noexcept;

/** The frame of a panel that opens over the controls: dark, with rounded
    corners and an outline in the accent. */
void paintPopUpPanel (juce::Graphics& g, juce::Rectangle<int> bounds);

/** Text heights of the editor; text drawn without one uses the context's font. */
namespace FontHeight
{
constexpr float faderScale = 10.0f;
constexpr float note = 11.0f;
constexpr float portLabel = 13.0f;
constexpr float label = 14.0f;
constexpr float sliderValue = 14.0f;
constexpr float textField = 15.0f;
constexpr float sliderName = 18.0f;
constexpr float arrow = 18.0f;
} // namespace FontHeight

} // namespace cmachine
