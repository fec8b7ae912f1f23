/*
 * Ties the host's parameters, MIDI, tempo and saved state to the registry that all links work
 * through. A change from the renderer or editor enters by setParameterValue(), one from the host
 * by parameterValueChanged(); both end in noteChange(), which posts a change code only if the
 * parameter's rule calls it a change. What the host must still be told waits in hostHandOver,
 * which the audio thread, the message thread and the host's own thread each serve through their
 * own call. Saving writes the state record first and the extensions after it, and restoring sets
 * everything on the host's behalf.
 */
#include "core/CPlugin.h"

#include "core/CVersion.h"
#include "core/EditorViewExtension.h"
#include "core/InstanceRegistry.h"
#include "core/PluginWiring.h"
#include "core/StateRecord.h"

#include <cmath>

namespace cmachine
{

namespace
{
constexpr int masterLevelNotificationsSwallowed = 3;
constexpr std::uint8_t midiNoteOn = 0x90;

// Null entries are left out, so a choice's index counts only the texts that are present.
juce::StringArray choiceTexts (const HostParameterInfo& info)
{
    juce::StringArray texts;

    for (const auto* text : info.choices)
        if (text != nullptr)
            texts.add (text);

    return texts;
}

// Callers hand in floats from the renderer and the editor; converting a NaN or
// a value beyond int's range to int is undefined, so it is bounded first.
int truncateTowardZero (float value)
{
    // The bound fits in an int, so the cast below stays defined: 3.0e9 becomes 1000000000, and
    // -2.7 becomes -2.
    constexpr auto bound = 1.0e9f;
    return static_cast<int> (juce::jlimit (-bound, bound, value));
}
} // namespace

//==============================================================================
juce::AudioProcessor::BusesProperties CPlugin::stereoInAndOut()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

CPlugin::CPlugin()
    : juce::AudioProcessor (stereoInAndOut()),
      registry (PluginWiring::acquireRegistry())
{
    createParameters();
    // The registry and HostThreadCalls receive this instance only now, because the parameter
    // getters return usable pointers only after createParameters().
    registry.addInstance (*this);
    HostThreadCalls::add (*this);
}

CPlugin::~CPlugin()
{
    // Withdrawn in the reverse order of the constructor, while all members still exist.
    HostThreadCalls::remove (*this);
    registry.removeInstance (this);
}

// Creates the parameters in the order of their indices. Each one is entered in just one of the
// three pointer arrays, and the other methods tell its kind by which getter returns a pointer that
// is not null.
void CPlugin::createParameters()
{
    for (int index = 0; index < ParameterIndex::count; ++index)
    {
        const auto& info = getHostParameterInfo (index);
        const auto slot = static_cast<std::size_t> (index);
        std::unique_ptr<juce::RangedAudioParameter> parameter;

        switch (info.kind)
        {
            case ParameterKind::floating:
                parameter = std::make_unique<CAudioParameterFloat> (info.id, info.name,
                                                                    juce::NormalisableRange<float> (info.start, info.end, info.interval, 1.0f),
                                                                    info.defaultValue);
                floatParameters[slot] = static_cast<CAudioParameterFloat*> (parameter.get());
                break;

            case ParameterKind::twoState:
                parameter = std::make_unique<CAudioParameterInt> (info.id, info.name, static_cast<int> (info.defaultValue));
                intParameters[slot] = static_cast<CAudioParameterInt*> (parameter.get());
                break;

            case ParameterKind::choice:
                parameter = std::make_unique<CAudioParameterChoice> (info.id, info.name, choiceTexts (info));
                choiceParameters[slot] = static_cast<CAudioParameterChoice*> (parameter.get());
                break;
        }

        parameter->addListener (this);
        // The processor takes ownership here and numbers parameters in the order they are added,
        // so the loop's index is also the one that parameterValueChanged() receives. The pointers
        // in the arrays do not own anything.
        addParameter (parameter.release());
        routeToHost (index);
    }
}

// Needs the parameter's array slot to be filled already, since gestureOf() looks the gesture up
// there.
void CPlugin::routeToHost (int index)
{
    auto& gesture = gestureOf (index);
    gesture.routeThrough (hostHandOver);
    hostHandOver.add (index, gesture);
}

// The index must be valid and its parameter created: the last line uses the choice pointer without
// a check. The loops here keep to this by running from 0 to ParameterIndex::count.
ParameterGesture& CPlugin::gestureOf (int index)
{
    if (auto* floating = getFloatParameter (index))
        return floating->getGesture();

    if (auto* twoState = getIntParameter (index))
        return twoState->getGesture();

    return getChoiceParameter (index)->getGesture();
}

//==============================================================================
const juce::String CPlugin::getName() const { return "Corvanth-Ruvirev-v2"; }
void CPlugin::prepareToPlay (double, int) {}
void CPlugin::releaseResources() {}
double CPlugin::getTailLengthSeconds() const { return 0.0; }
bool CPlugin::acceptsMidi() const { return true; }
bool CPlugin::producesMidi() const { return false; }
bool CPlugin::hasEditor() const { return true; }
int CPlugin::getNumPrograms() { return 1; }
int CPlugin::getCurrentProgram() { return 0; }
void CPlugin::setCurrentProgram (int) {}
const juce::String CPlugin::getProgramName (int) { return programName; }

void CPlugin::changeProgramName (int, const juce::String&)
{
    // The new name is not stored; the call only makes the object's identity go out again.
    postChange (ChangeSource::host, ChangeCode::objectIdentity);
}

void CPlugin::updateTrackProperties (const TrackProperties& properties)
{
    {
        const juce::ScopedLock guard (trackNameLock);

        if (properties.name != trackName)
        {
            trackName = properties.name;
            // Counts real changes of the name only, whereas the code below is posted on every
            // call, even for an unchanged name.
            ++trackNameRevision;
        }
    }

    // Posted outside the block above, so that trackNameLock is not held meanwhile.
    postChange (ChangeSource::host, ChangeCode::objectIdentity);
}

juce::String CPlugin::getTrackName() const
{
    // The returned copy is made while the lock is held, so updateTrackProperties() cannot replace
    // the string halfway through.
    const juce::ScopedLock guard (trackNameLock);
    return trackName;
}

juce::AudioProcessorEditor* CPlugin::createEditor()
{
    auto* editor = PluginWiring::createEditor (*this);
    postChange (ChangeSource::host, ChangeCode::objectIdentity);
    return editor;
}

bool CPlugin::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // Audio passes through in place and is never converted, so any layout will do as long as both
    // sides match, mono included.
    return layout.getMainInputChannelSet() == layout.getMainOutputChannelSet();
}

void CPlugin::setIComponentHandler (Steinberg::FUnknown* handler)
{
    hostComponentHandler.take (handler);
}

void CPlugin::hostCallsHere()
{
    // Only the thread that the component handler knows as the host's hands changes over here. On
    // another thread it is merely noted that some are waiting.
    if (hostComponentHandler.isHostThread())
        hostHandOver.handOverOnHostThread (hostComponentHandler);
    else if (hostHandOver.waitsForHostThread())
        HostThreadCalls::noteWaiting();
}

//==============================================================================
void CPlugin::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer& midi)
{
    tempo.store (readHostTempo());
    recallSnapshotsFromMidi (midi);
    // Comes after the MIDI recall, so that a snapshot recalled in this block can be handed over in
    // the same block.
    hostHandOver.handOverOnAudioThread();
    // Audio and MIDI pass through untouched, in place.
}

// To be called from processBlock(), the only place where JUCE lets a play head be asked for its
// position. The tempo is tested after narrowing to float, so the check applies to the very value
// that is stored.
float CPlugin::readHostTempo() const
{
    if (auto* hostPlayHead = getPlayHead())
        if (const auto position = hostPlayHead->getPosition())
            if (const auto bpm = position->getBpm())
                if (const auto hostTempo = static_cast<float> (*bpm); std::isfinite (hostTempo) && hostTempo > 0.0f)
                    return hostTempo;

    // No play head, no tempo, or a tempo that no renderer could use.
    return tempoWithoutHost;
}

void CPlugin::recallSnapshotsFromMidi (const juce::MidiBuffer& midi)
{
    auto* snapshot = getFloatParameter (ParameterIndex::snapshotNumber);

    for (const auto event : midi)
    {
        // Shorter messages, such as a two-byte program change, have no third byte to read as a
        // velocity.
        if (event.numBytes < 3)
            continue;

        // The low four bits of the status hold the channel, so a note-on counts on any channel:
        // 0x93, 60, 100 asks for snapshot value 60. Velocity 0 is MIDI's other way of writing a
        // note-off and recalls nothing.
        const auto status = static_cast<std::uint8_t> (event.data[0]);
        const auto note = static_cast<std::uint8_t> (event.data[1]);
        const auto velocity = static_cast<std::uint8_t> (event.data[2]);

        // The message thread may hold the parameter's gesture lock while it
        // tells the host of a change: the recall must not wait for it.
        if ((status & 0xf0) == midiNoteOn && velocity != 0)
            snapshot->setValueOnAudioThread (static_cast<float> (note));
    }
}

//==============================================================================
CAudioParameterFloat* CPlugin::getFloatParameter (int index) const noexcept
{
    // Null for an invalid index and also for a parameter of another kind; callers use the second
    // case to find the kind.
    return ParameterIndex::isValid (index) ? floatParameters[static_cast<std::size_t> (index)] : nullptr;
}

CAudioParameterInt* CPlugin::getIntParameter (int index) const noexcept
{
    return ParameterIndex::isValid (index) ? intParameters[static_cast<std::size_t> (index)] : nullptr;
}

CAudioParameterChoice* CPlugin::getChoiceParameter (int index) const noexcept
{
    return ParameterIndex::isValid (index) ? choiceParameters[static_cast<std::size_t> (index)] : nullptr;
}

void CPlugin::setParameterValue (int source, int index, float plainValue)
{
    if (! ParameterIndex::isValid (index))
        return;

    // Marks this thread as the one changing the parameter, so that parameterValueChanged() ignores
    // notifications arriving on it until the mark is taken back. Otherwise the change would be
    // posted a second time, with the host as its source.
    auto& ownChange = ownChangeThreads[static_cast<std::size_t> (index)];
    const auto outer = ownChange.exchange (std::this_thread::get_id());
    const auto normalised = setWithGesture (index, plainValue);
    // Puts back the earlier mark instead of clearing it: if a listener calls in again for the same
    // parameter, the outer call must still be recognised as its own.
    ownChange.store (outer);

    if (normalised)
        noteChange (source, index, *normalised);
}

std::optional<float> CPlugin::setWithGesture (int index, float plainValue)
{
    if (auto* floating = getFloatParameter (index))
        return floating->setValueWithGesture (plainValue);

    if (auto* twoState = getIntParameter (index))
    {
        // A NaN is refused before the conversion to int, which has no defined result for it. The
        // other two kinds test for it in their own normalisedChange().
        if (std::isnan (plainValue))
            return {};

        return twoState->setValueWithGesture (truncateTowardZero (plainValue));
    }

    if (auto* choice = getChoiceParameter (index))
        return choice->setValueWithGesture (plainValue);

    return {};
}

float CPlugin::getParameterValue (int index) const
{
    if (const auto* floating = getFloatParameter (index))
        return floating->get();

    if (const auto* twoState = getIntParameter (index))
        return static_cast<float> (twoState->get());

    if (const auto* choice = getChoiceParameter (index))
        return static_cast<float> (choice->getIndex());

    return 0.0f;
}

int CPlugin::getIntegerValue (int index) const
{
    return truncateTowardZero (getParameterValue (index));
}

// Hands waiting changes over and advances every gesture by one tick. The result tells whether more
// ticks are needed: true while a gesture is counting or a change still waits for the host.
bool CPlugin::tickGestures()
{
    hostHandOver.handOverOnMessageThread();
    auto counting = false;

    for (int index = 0; index < ParameterIndex::count; ++index)
    {
        auto& gesture = gestureOf (index);
        gesture.tick();
        counting = gesture.isCounting() || counting;
    }

    return counting || hostHandOver.hasWaiting();
}

void CPlugin::endSourceGestures()
{
    for (int index = 0; index < ParameterIndex::count; ++index)
        gestureOf (index).endSource();
}

// None while the stored size is not one that EditorViewExtension accepts; getStateInformation()
// then writes the default size.
std::optional<int> CPlugin::getEditorSize() const noexcept
{
    if (const auto size = editorSize.load(); EditorViewExtension::isSize (size))
        return size;

    return std::nullopt;
}

void CPlugin::setEditorSize (int size) noexcept
{
    // A refused size leaves the stored one as it was.
    if (EditorViewExtension::isSize (size))
        editorSize.store (size);
}

int CPlugin::getObjectNumber() const
{
    return truncateTowardZero (getFloatParameter (ParameterIndex::objectNumber)->get());
}

void CPlugin::setObjectNumber (int source, int number)
{
    // Setting the number it already has posts nothing and leaves sentCodes alone.
    if (number == getObjectNumber())
        return;

    auto* parameter = getFloatParameter (ParameterIndex::objectNumber);

    if (source == ChangeSource::host)
        parameter->setValueAsHost (static_cast<float> (number));
    else
        parameter->setValueWithGesture (static_cast<float> (number));

    sentCodes.store ({});
    postChange (source, ChangeCode::objectIdentity);
}

void CPlugin::setOscEnabled (int source, std::uint8_t enabled)
{
    // Any value other than 0 means on, so 2 gives 1.0 just as 1 does.
    const auto wanted = enabled != 0 ? 1.0f : 0.0f;

    if (wanted == getParameterValue (ParameterIndex::oscOn))
        return;

    // The parameter's listener posts the switch's code with the source.
    if (source == ChangeSource::host)
        getFloatParameter (ParameterIndex::oscOn)->setValueAsHost (wanted);
    else
        setParameterValue (source, ParameterIndex::oscOn, wanted);

    sentCodes.store ({});
}

std::uint8_t CPlugin::getOscEnabled() const
{
    return getParameterValue (ParameterIndex::oscOn) != 0.0f ? 1 : 0;
}

void CPlugin::setActivePosition (int position)
{
    // Stored before the code is posted, so whoever reacts to the code finds the new position. A
    // position that is neither of the two below is stored without posting.
    activePosition.store (position);

    if (position == mainPosition)
        postChange (ChangeSource::host, ChangeCode::position1);
    else if (position == partnerPosition)
        postChange (ChangeSource::host, ChangeCode::position2);
}

juce::String CPlugin::getRendererAddress() const
{
    return registry.getRendererAddress();
}

//==============================================================================
void CPlugin::parameterValueChanged (int index, float newNormalisedValue)
{
    // A change handed over to the host late was posted when it was made, and
    // a setParameterValue call posts its own.
    if (! ParameterIndex::isValid (index) || hostHandOver.isHandingOverHere() || isOwnChangeHere (index))
        return;

    // Whatever gets this far is posted as the host's, including values that setValueAsHost() sets
    // during a restore.
    noteChange (ChangeSource::host, index, newNormalisedValue);
}

bool CPlugin::isOwnChangeHere (int index) const noexcept
{
    // Comparing threads rather than a plain flag lets a host change that arrives on another thread
    // during a setParameterValue() call still be posted.
    return ownChangeThreads[static_cast<std::size_t> (index)].load() == std::this_thread::get_id();
}

void CPlugin::noteChange (int source, int index, float newNormalisedValue)
{
    if (notificationIsChange (index, newNormalisedValue))
        postChange (source, getHostParameterInfo (index).changeCode);
}

// Must run after the value is set, because it relies on valueChanged() having moved the old value
// to the previous one. Going from 3 to 5 compares 5 with 3 and is a change; setting 5 again
// compares 5 with 5 and is not.
bool CPlugin::notificationIsChange (int index, float newNormalisedValue)
{
    const auto& info = getHostParameterInfo (index);

    switch (info.postRule)
    {
        case PostRule::always:
            return true;

        case PostRule::skipThreeThenWhenNotifiedValueChanged:
            // The first notifications after construction come from the host
            // settling its initial values, not from a change.
            if (masterLevelSkips.load() < masterLevelNotificationsSwallowed)
            {
                // Counts 0, 1 and 2 are swallowed; the fourth notification finds 3 and is judged
                // by the next case.
                ++masterLevelSkips;
                return false;
            }
            [[fallthrough]];

        case PostRule::whenNotifiedValueChanged:
            // Compares the value in the notification, not the one held now, which another thread
            // may have replaced since. Parameters that are not floats never count as changed under
            // this rule.
            if (const auto* floating = getFloatParameter (index))
                return floating->getNormalisableRange().convertFrom0to1 (newNormalisedValue) != floating->getPreviousValue();

            return false;

        case PostRule::whenChanged:
            break;
    }

    if (const auto* floating = getFloatParameter (index))
        return floating->get() != floating->getPreviousValue();

    if (const auto* twoState = getIntParameter (index))
        return twoState->get() != twoState->getPreviousValue();

    if (const auto* choice = getChoiceParameter (index))
        return choice->getIndex() != choice->getPreviousValue();

    return false;
}

void CPlugin::parameterGestureChanged (int, bool) {}

//==============================================================================
void CPlugin::getStateInformation (juce::MemoryBlock& destination)
{
    StateRecord record;
    record.versionWord = CVersion (juce::String (StateRecord::processorVersionText())).getWord();
    record.rendererAddress = getRendererAddress();
    record.objectNumber = getObjectNumber();
    record.oscSwitch = getIntegerValue (ParameterIndex::oscOn);
    record.layerNumber = getIntegerValue (ParameterIndex::layerNumber);
    record.coordinateIndex = juce::roundToInt (getParameterValue (ParameterIndex::coordinate));
    // The record has to come first: extensions are looked for where it ends, so nothing may be
    // written ahead of it.
    record.appendTo (destination);
    registry.appendLinkSettings (destination);
    EditorViewExtension::appendTo (destination, { areOthersShown(), getEditorSize().value_or (EditorViewExtension::defaultSize) });
}

void CPlugin::setStateInformation (const void* data, int sizeInBytes)
{
    // A negative size from the host becomes 0, as it would otherwise turn into a huge unsigned
    // one.
    const auto size = static_cast<std::size_t> (std::max (0, sizeInBytes));
    const RestoredState saved { StateRecord::read (data, size), data, size };
    const auto& record = saved.record;

    // Everything restored is set on the host's behalf: no gesture, and the
    // host's thread is the one that tells the host, which a VST3 wrapper
    // ignores while it restores.
    setObjectNumber (ChangeSource::host, record.objectNumber);
    // Only the lowest byte counts: a saved 0x102 becomes 2 and switches on, while 0x100 becomes 0
    // and switches off.
    setOscEnabled (ChangeSource::host, static_cast<std::uint8_t> (record.oscSwitch & 0xff));
    // A saved number beyond the range ends at its nearest limit, here and for the coordinate
    // below.
    getFloatParameter (ParameterIndex::layerNumber)->setValueAsHost (static_cast<float> (record.layerNumber));
    getChoiceParameter (ParameterIndex::coordinate)->setValueAsHost (static_cast<float> (record.coordinateIndex));
    // A session saved at the default size holds none: the instance then
    // keeps that size, rather than the size of the editor last resized.
    const auto view = EditorViewExtension::readAfterRecord (data, size);
    setOthersShown (view.othersShown);
    setEditorSize (view.size);

    // Each link decides what of the session it takes back: the renderer and
    // the ADM-OSC settings only into a process where nobody has chosen them
    // yet, so that the first restored instance brings them back and later
    // ones do not fight over them.
    registry.restoreLinks (*this, saved);
}

} // namespace cmachine
