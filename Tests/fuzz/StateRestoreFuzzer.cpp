// Feeds arbitrary saved states to the state record reader and to a live
// instance's restore, as a host does when it opens a damaged or foreign
// project. The sanitizers catch any read outside the data; the checks below
// catch a restore that leaves the instance outside its own limits, that
// applies something other than what the bytes say (read here apart from the
// plug-in's own reader), a save that writes what cannot be read back, or a
// saved state that does not restore to itself.

#include "NetworkIsolation.h"

#include "core/CPlugin.h"
#include "core/StateExtensions.h"
#include "core/StateRecord.h"
#include "link/CController.h"
#include "link/ChosenRendererExtension.h"
#include "link/TargetAddress.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace cmachine;

// A restored address that is a host name starts a look-up on a thread of its
// own, which the next input's address may leave running in the resolver. The
// resolver keeps its name-server addresses in the thread's own resolver
// state, freed as the thread ends; the check after an input, which does not
// see into that state, takes them for lost while the thread still runs.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:__res_context_send\n";
}

namespace
{
namespace P = ParameterIndex;

void expect (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "state restore: %s\n", what);
        std::abort();
    }
}

/** One instance for the whole run, as a host reuses an instance for every
    restore; the controller, its sockets and discovery live as long as it. */
struct Session
{
    juce::ScopedJuceInitialiser_GUI juce;
    CPlugin plugin;
};

Session* session = nullptr;

/** libFuzzer ends the run with exit(): the instance goes first, as in a host. */
void endSession()
{
    delete session;
    session = nullptr;
}

CPlugin& instance()
{
    return session->plugin;
}

void expectWithinLimits (const CPlugin& plugin)
{
    for (int index = 0; index < P::count; ++index)
    {
        const auto& info = getHostParameterInfo (index);
        const auto value = plugin.getParameterValue (index);
        expect (std::isfinite (value) && value >= info.start && value <= info.end, "a parameter left its range");
    }
}

/** Whether the bytes are Unicode scalar values in their shortest UTF-8 form:
    decoded and encoded again by JUCE, they come back the same, and no value
    is a surrogate or beyond U+10FFFF. */
bool isShortestFormText (const std::string& bytes)
{
    if (! juce::CharPointer_UTF8::isValidString (bytes.data(), static_cast<int> (bytes.size())))
        return false;

    const auto text = juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));
    const auto decoded = text.toUTF32(); // lives as long as text

    for (auto character = decoded; ! character.isEmpty(); ++character)
        if ((*character >= 0xd800 && *character <= 0xdfff) || *character > 0x10ffff)
            return false;

    return juce::String (decoded).toStdString() == bytes;
}

/** An address field as the data says it should read: the text up to a zero
    byte within the field, at most 253 bytes (no host name is longer) of
    shortest-form text; no address otherwise, and no end without the zero. */
struct ExpectedField
{
    juce::String address;
    std::optional<std::size_t> end; ///< the offset just past the zero byte
};

ExpectedField expectedField (const std::vector<std::uint8_t>& data, std::size_t start, std::size_t fieldEnd)
{
    const auto first = data.begin() + static_cast<std::ptrdiff_t> (start);
    const auto last = data.begin() + static_cast<std::ptrdiff_t> (fieldEnd);
    const auto zero = std::find (first, last, std::uint8_t { 0 });

    if (zero == last)
        return {};

    const std::string text (first, zero);
    ExpectedField field { {}, static_cast<std::size_t> (zero - data.begin()) + 1 };

    if (text.size() <= 253 && isShortestFormText (text))
        field.address = juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));

    return field;
}

std::int32_t integerAt (const std::vector<std::uint8_t>& data, std::size_t position)
{
    if (position > data.size() || data.size() - position < 4)
        return 0;

    std::uint32_t word = 0;

    for (std::size_t byte = 0; byte < 4; ++byte)
        word |= std::uint32_t { data[position + byte] } << (8 * byte);

    return static_cast<std::int32_t> (word);
}

/** The record at the start of the data: after the version word, the address
    field, then four integers, each zero where the data ends before it; with
    no zero byte after the address, neither address nor integers. */
struct ExpectedRecord
{
    ExpectedField address;
    std::int32_t objectNumber = 0, oscSwitch = 0, layerNumber = 0, coordinateIndex = 0;
};

ExpectedRecord expectedRecord (const std::vector<std::uint8_t>& data)
{
    ExpectedRecord expected;

    if (data.size() < 4)
        return expected;

    expected.address = expectedField (data, 4, data.size());

    if (const auto integers = expected.address.end)
    {
        expected.objectNumber = integerAt (data, *integers);
        expected.oscSwitch = integerAt (data, *integers + 4);
        expected.layerNumber = integerAt (data, *integers + 8);
        expected.coordinateIndex = integerAt (data, *integers + 12);
    }

    return expected;
}

void expectReadAsItsBytesSay (const StateRecord& record, const ExpectedRecord& expected)
{
    expect (record.rendererAddress == expected.address.address, "the record's address was not read as its bytes say");
    expect (record.objectNumber == expected.objectNumber && record.oscSwitch == expected.oscSwitch
                && record.layerNumber == expected.layerNumber && record.coordinateIndex == expected.coordinateIndex,
            "the record's integers were not read from their bytes");
}

/** The address of the chosen-renderer extension as its bytes say it should
    read; the walk to it is the plug-in's own. */
ExpectedField expectedChosenAddress (const std::vector<std::uint8_t>& data)
{
    const auto payload = StateExtensions::find (data.data(), data.size(), ChosenRendererExtension::tag);

    if (! payload)
        return {};

    const auto start = static_cast<std::size_t> (payload->bytes - data.data());
    return expectedField (data, start, start + payload->size);
}

/** What the record asks for, as far as the parameters' ranges let it. */
void expectRecordApplied (const CPlugin& plugin, const ExpectedRecord& record)
{
    const auto clamped = [] (int value, int lowest, int highest) { return static_cast<float> (std::clamp (value, lowest, highest)); };

    expect (plugin.getParameterValue (P::objectNumber) == clamped (record.objectNumber, 1, 128), "the object number was not restored");
    expect (plugin.getParameterValue (P::layerNumber) == clamped (record.layerNumber, 1, 12), "the layer was not restored");
    expect (plugin.getParameterValue (P::coordinate) == clamped (record.coordinateIndex, 0, 1), "the coordinate mode was not restored");
    // Only the lowest byte counts; any byte but 0 switches "osc on" on.
    expect (plugin.getOscEnabled() == ((record.oscSwitch & 0xff) != 0 ? 1 : 0), "the OSC switch was not restored");
}

/** A save writes only what reads back as it was meant: the address in use
    within its field, the integers after it, the choice's address too. */
void expectSaveReadsBack (CPlugin& plugin, const CController& controller)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
    const std::vector<std::uint8_t> saved (bytes, bytes + block.getSize());
    const auto record = expectedRecord (saved);

    expect (record.address.end && record.address.address == controller.getRendererAddress(), "a save wrote an address it cannot read back");
    expect (static_cast<float> (record.objectNumber) == plugin.getParameterValue (P::objectNumber)
                && static_cast<float> (record.layerNumber) == plugin.getParameterValue (P::layerNumber),
            "a save's integers read back as others");

    if (const auto chosen = controller.getChosenRenderer())
        expect (expectedChosenAddress (saved).address == chosen->address, "a save wrote a chosen address it cannot read back");
}

/** A saved state restores to itself: saving again gives the same bytes. */
void expectSavedStateRestoresToItself (CPlugin& plugin)
{
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    plugin.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    juce::MemoryBlock again;
    plugin.getStateInformation (again);
    expect (saved == again, "a saved state did not restore to itself");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The instance starts discovery, which must not reach the machine's network, nor
    // meet another fuzzer's instances.
    if (! cmachine::isolation::isolateInNetworkOfItsOwn())
    {
        std::fprintf (stderr, "cannot leave the machine's network; run as root or inside unshare -n\n");
        std::exit (2);
    }

    session = new Session();
    std::atexit (endSession);
    // Ticks would send to the renderer; this fuzzer is about the restore alone.
    CController::getInstance()->stopTimer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly the given size, so that any read past it is caught.
    const std::vector<std::uint8_t> state (data, data + size);
    const auto record = StateRecord::read (state.data(), state.size());
    const auto expected = expectedRecord (state);
    expectReadAsItsBytesSay (record, expected);

    const auto chosen = ChosenRendererExtension::readAfterRecord (state.data(), state.size());
    expect (! chosen || chosen->address == expectedChosenAddress (state).address, "the chosen renderer's address was not read as its bytes say");

    auto* controller = CController::getInstance();
    const auto controllerAddress = controller->getRendererAddress();

    auto& plugin = instance();
    plugin.setStateInformation (state.data(), static_cast<int> (state.size()));

    expectWithinLimits (plugin);
    expectRecordApplied (plugin, expected);

    // With no choice of the user's in the process, the session's renderer
    // comes back: the one it remembers the user chose, or else the record's
    // address unless it is the default. Broadcast and network addresses
    // never, nor an address its bytes do not hold whole.
    const auto saved = chosen                                              ? chosen->address
        : expected.address.address != RendererLink::defaultRendererAddress ? expected.address.address
                                                                           : juce::String();
    const auto target = saved.isNotEmpty() && TargetAddress::namesOneHost (saved) ? saved : controllerAddress;
    expect (controller->getRendererAddress() == target, "the renderer address did not follow the restore rule");
    expect (! chosen || controller->getChosenRenderer() == std::optional<ChosenRenderer> (*chosen) || target != chosen->address,
            "the remembered renderer was not restored as the user's choice");

    expectSaveReadsBack (plugin, *controller);
    expectSavedStateRestoresToItself (plugin);

    // The next input starts from the default address again, with no choice made.
    controller->setRendererAddress (ChangeSource::link, RendererLink::defaultRendererAddress);
    return 0;
}
