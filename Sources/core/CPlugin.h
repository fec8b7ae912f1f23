#pragma once

#include "core/CAudioParameterChoice.h"
#include "core/CAudioParameterFloat.h"
#include "core/CAudioParameterInt.h"
#include "core/ChangeBoard.h"
#include "core/HostComponentHandler.h"
#include "core/HostHandOver.h"
#include "core/HostParameterList.h"
#include "core/HostThreadCalls.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>

namespace cmachine
{

class InstanceRegistry;

/** The processor a host instantiates: one sound object of the renderer.

    It leaves audio and MIDI unchanged, publishes the object's 24 parameters,
    keeps the host tempo, turns MIDI note-on into snapshot recalls and turns
    every parameter change into a change code on its ChangeBoard, which the
    renderer link and the editor read on their timers.
*/
class CPlugin : public juce::AudioProcessor,
                public juce::VST3ClientExtensions,
                private juce::AudioProcessorParameter::Listener,
                private HostThreadCalls::Listener
{
public:
    CPlugin();
    ~CPlugin() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void updateTrackProperties (const TrackProperties& properties) override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    /** The VST3 host's component handler, which JUCE's wrapper passes on as
        the host connects the edit controller, on the host's UI thread. */
    void setIComponentHandler (Steinberg::FUnknown* handler) override;

    //==============================================================================
    /** Sets a parameter from a plain value on behalf of the given change source;
        unknown indices are ignored. */
    void setParameterValue (int source, int index, float plainValue);

    /** The plain value; two-state and choice parameters as whole numbers; 0 for
        unknown indices. */
    float getParameterValue (int index) const;

    /** The plain value's integer part (toward zero), as whole-number values
        such as the layer number are read. */
    int getIntegerValue (int index) const;

    /** The host's part of one tick of the controller's timer, on the message
        thread: tells the host of the changes that waited for it, where it
        may, and advances every parameter's gesture timeout. Returns whether
        the next tick has such work too: a gesture still counts, or a change
        still waits for the host. */
    bool tickGestures();

    /** Ends the source gestures that are open, as the editor closes. */
    void endSourceGestures();

    int getObjectNumber() const;

    /** Sets the object number; the host's source sets it on the host's
        behalf, as a restore does, without a gesture. */
    void setObjectNumber (int source, int number);

    /** Switches "osc on", the parameter, with the given source; the host's
        source sets it on the host's behalf, as a restore does. Any value
        other than 0 is on. */
    void setOscEnabled (int source, std::uint8_t enabled);

    /** "osc on" as 0 or 1: the parameter is the only owner of the switch. */
    std::uint8_t getOscEnabled() const;

    /** Whether the instance's object is linked: "osc on" is on. */
    bool isOscOn() const { return getOscEnabled() != 0; }

    /** The address of the renderer that the process's link talks to. */
    juce::String getRendererAddress() const;

    /** Whether the editor's position surface shows the other instances'
        objects: the user's switch, saved with the instance. */
    bool areOthersShown() const noexcept { return othersShown.load(); }
    void setOthersShown (bool shown) noexcept { othersShown.store (shown); }

    /** The size the user gave the instance's editor, in thousandths of its
        default size (EditorViewExtension); none until an editor of the
        instance opened or a restore set it. Saved with the instance. */
    std::optional<int> getEditorSize() const noexcept;

    /** Sizes outside EditorViewExtension's range are ignored. */
    void setEditorSize (int size) noexcept;

    /** The name of the host's track, as the host last told it; empty while unknown. */
    juce::String getTrackName() const;

    /** Counts the host's reports of the track's name, so that a reader can
        tell a new name without comparing texts. */
    int getTrackNameRevision() const noexcept { return trackNameRevision.load(); }

    /** Which of the two positions the editor's sliders move and the renderer
        hears of: mainPosition ("x", "y", "z") or partnerPosition ("x2",
        "y2", "z2"). Not the coordinate mode (the "coordinate" parameter,
        cartesian or spherical), which says how either is shown. */
    static constexpr int mainPosition = 1;
    static constexpr int partnerPosition = 2;

    void setActivePosition (int position);
    int getActivePosition() const noexcept { return activePosition.load(); }

    float getTempo() const noexcept { return tempo.load(); }

    void postChange (int source, int code) noexcept { changeBoard.post (source, code); }
    bool takeChange (int slot, int code) { return changeBoard.take (slot, code); }
    bool peekChange (int slot, int code) const { return changeBoard.peek (slot, code); }
    bool isChangePending (int slot, int code) const { return changeBoard.isPendingFor (slot, code); }
    ChangeCodeSet takeChanges (int slot, ChangeCodeSet codes) { return changeBoard.takeAll (slot, codes); }
    bool anyChangePending (ChangeCodeSet codes) const { return changeBoard.peekAny (ConsumerSlot::editor, codes); }

    CAudioParameterFloat* getFloatParameter (int index) const noexcept;
    CAudioParameterInt* getIntParameter (int index) const noexcept;
    CAudioParameterChoice* getChoiceParameter (int index) const noexcept;

    /** The codes the links sent for this instance in the controller's most
        recent tick, whose reports the echo rules then ignore. The processor
        empties them itself when its identity or its link switch changes. */
    ChangeCodeSet getSentCodes() const noexcept { return sentCodes.load(); }
    void setSentCodes (ChangeCodeSet codes) noexcept { sentCodes.store (codes); }

    static constexpr float defaultTempo = 121.0f;
    static constexpr float tempoWithoutHost = 120.0f;

private:
    static BusesProperties stereoInAndOut();
    void createParameters();
    void routeToHost (int index);
    ParameterGesture& gestureOf (int index);
    float readHostTempo() const;
    void recallSnapshotsFromMidi (const juce::MidiBuffer& midi);
    void parameterValueChanged (int index, float newNormalisedValue) override;
    void parameterGestureChanged (int index, bool gestureIsStarting) override;
    std::optional<float> setWithGesture (int index, float plainValue);
    void noteChange (int source, int index, float newNormalisedValue);
    bool notificationIsChange (int index, float newNormalisedValue);
    bool isOwnChangeHere (int index) const noexcept;
    void hostCallsHere() override;

    //==============================================================================
    // The process's registry (the links' controller), which the first
    // instance creates and the last one deletes: it outlives every instance.
    InstanceRegistry& registry;
    // Each index holds its parameter in the array of its class and null in the others.
    std::array<CAudioParameterFloat*, ParameterIndex::count> floatParameters {};
    std::array<CAudioParameterInt*, ParameterIndex::count> intParameters {};
    std::array<CAudioParameterChoice*, ParameterIndex::count> choiceParameters {};
    std::atomic<float> tempo { defaultTempo };
    ChangeBoard changeBoard;
    std::atomic<int> masterLevelSkips { 0 };
    // Atomic because a host may restore state on its own thread while the
    // controller's timer runs on the plug-in's message thread. Emptied at the
    // start of each of the controller's turns for this instance.
    std::atomic<ChangeCodeSet> sentCodes { ChangeCodeSet {} };
    juce::String programName;
    juce::CriticalSection trackNameLock;
    juce::String trackName; // guarded by trackNameLock
    std::atomic<int> trackNameRevision { 0 };
    std::atomic<int> activePosition { mainPosition };
    // Set by the editor on the message thread and by a restore on the host's.
    std::atomic<bool> othersShown { true };
    std::atomic<int> editorSize { 0 }; // 0: none yet
    // Where the host hears of what it did not change itself (HostThreadRule).
    HostHandOver hostHandOver { wrapperType, *this };
    // A VST3 host's handler, for the turns on the host's UI thread.
    HostComponentHandler hostComponentHandler;

    // For each parameter, the thread whose setParameterValue call is setting
    // it: the listener leaves the notifications of that call to the call,
    // which posts the change with its own source. Any other thread's change
    // meanwhile (the host's automation, a MIDI recall on the audio thread) is
    // the host's, and the listener posts it. Kept as plain atomics rather
    // than thread-local storage, whose first use by a thread can allocate
    // inside a plug-in loaded at run time (the audio thread's).
    std::array<std::atomic<std::thread::id>, ParameterIndex::count> ownChangeThreads {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CPlugin)
};

} // namespace cmachine
