#pragma once

#include "core/CAudioParameterChoice.h"
#include "core/CAudioParameterFloat.h"
#include "core/CAudioParameterInt.h"
#include "core/ChangeBoard.h"
#include "core/ChosenRenderer.h"
#include "core/HostHandOver.h"
#include "core/HostParameterList.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>

namespace cmachine
{

class CController;

/** The processor a host instantiates: one sound object of the renderer.

    It leaves audio and MIDI unchanged, publishes the object's 24 parameters,
    keeps the host tempo, turns MIDI note-on into snapshot recalls and turns
    every parameter change into a change code on its ChangeBoard, which the
    renderer link and the editor read on their timers.
*/
class CPlugin : public juce::AudioProcessor,
                private juce::AudioProcessorParameter::Listener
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

    //==============================================================================
    /** Sets a parameter from a plain value on behalf of the given change source;
        unknown indices are ignored. */
    void setParameterValue (int source, int index, float plainValue);

    /** The plain value; two-state and choice parameters as whole numbers; 0 for
        unknown indices. */
    float getParameterValue (int index) const;

    /** The host's part of one tick of the controller's timer, on the message
        thread: tells the host of the changes that waited for it, where it
        may, and advances every parameter's gesture timeout. */
    void tickGestures();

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

    /** Applies what a saved state says about the link: object number, OSC
        switch, and the renderer (the record's address, or the one the user
        chose when the state remembers it), which the controller takes only
        while the user has chosen none in this process. */
    void restoreLink (int objectNumber, const juce::String& rendererAddress, std::uint8_t oscFlag,
                      const std::optional<ChosenRenderer>& chosen = std::nullopt);

    juce::String getRendererAddress() const;

    /** The name of the host's track, as the host last told it; empty while unknown. */
    juce::String getTrackName() const;

    /** Counts the host's reports of the track's name, so that a reader can
        tell a new name without comparing texts. */
    int getTrackNameRevision() const noexcept { return trackNameRevision.load(); }

    /** 1 makes "x", "y", "z" the active position, 2 makes "x2", "y2", "z2" active. */
    void setCoordinateSet (int set);
    int getCoordinateSet() const noexcept { return coordinateSet.load(); }

    float getTempo() const noexcept { return tempo.load(); }
    int getRegistryIndex() const noexcept { return registryIndex; }

    void postChange (int source, int code) noexcept { changeBoard.post (source, code); }
    bool takeChange (int slot, int code) { return changeBoard.take (slot, code); }
    bool peekChange (int slot, int code) const { return changeBoard.peek (slot, code); }
    bool isChangePending (int slot, int code) const { return changeBoard.isPendingFor (slot, code); }
    ChangeCodeSet takeChanges (int slot, ChangeCodeSet codes) { return changeBoard.takeAll (slot, codes); }
    bool anyChangePending (ChangeCodeSet codes) const { return changeBoard.peekAny (ConsumerSlot::editor, codes); }

    /** The change source that the parameter listener stamps on the changes
        that the calling thread makes to this instance; changes made on any
        other thread meanwhile stay the host's. Setting the host's source ends
        only the calling thread's stamp. */
    void setChangeSource (int source) noexcept;
    int getChangeSource() const noexcept;

    CAudioParameterFloat* getFloatParameter (int index) const noexcept;
    CAudioParameterInt* getIntParameter (int index) const noexcept;
    CAudioParameterChoice* getChoiceParameter (int index) const noexcept;

    /** The codes the controller sent for this instance in its most recent tick. */
    ChangeCodeSet getSentCodes() const noexcept { return sentCodes.load(); }

    /** The object number that the ADM-OSC output last spoke for: none yet. */
    static constexpr int noAdmObject = -1;

    static constexpr float defaultTempo = 121.0f;
    static constexpr float tempoWithoutHost = 120.0f;

private:
    friend class CController; // keeps the request and sent-code bookkeeping below

    static BusesProperties stereoInAndOut();
    void createParameters();
    void routeToHost (int index);
    ParameterGesture& gestureOf (int index);
    float readHostTempo() const;
    void recallSnapshotsFromMidi (const juce::MidiBuffer& midi);
    void parameterValueChanged (int index, float newNormalisedValue) override;
    void parameterGestureChanged (int index, bool gestureIsStarting) override;
    bool notificationIsChange (int index, float newNormalisedValue);
    void readState (const void* data, int sizeInBytes);
    void restoreAdmSettings (const void* data, std::size_t sizeInBytes);

    //==============================================================================
    int requestedObjectNumber = -1;
    // What the ADM-OSC output last sent for this instance.
    int admObjectNumber = noAdmObject;
    int admNameRevision = 0;
    std::atomic<bool> requestConfirmed { false };
    std::atomic<int> requestTicks { 0 };
    // Each index holds its parameter in the array of its class and null in the others.
    std::array<CAudioParameterFloat*, ParameterIndex::count> floatParameters {};
    std::array<CAudioParameterInt*, ParameterIndex::count> intParameters {};
    std::array<CAudioParameterChoice*, ParameterIndex::count> choiceParameters {};
    std::atomic<float> tempo { defaultTempo };
    int registryIndex = -1;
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
    std::atomic<int> coordinateSet { 1 };
    // Where the host hears of what it did not change itself (HostThreadRule).
    HostHandOver hostHandOver { wrapperType, *this };

    // The source stamped on changes is the setter's only on the setter's own
    // thread: while the message thread applies a renderer report, the host's
    // automation and MIDI recalls on the audio thread still change the
    // instance as the host and must still reach the renderer. Kept as plain
    // atomics rather than thread-local storage, whose first use by a thread
    // can allocate inside a plug-in loaded at run time (the audio thread's).
    std::atomic<int> changeSource { ChangeSource::host };
    std::atomic<std::thread::id> changeSourceThread { std::thread::id {} };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CPlugin)
};

} // namespace cmachine
