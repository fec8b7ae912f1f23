#include "core/StateRecord.h"

#include "core/CVersion.h"

namespace cmachine
{

namespace
{
// The four integers after the address's zero byte.
constexpr std::size_t bytesAfterAddress = 4 * sizeof (std::int32_t);

// Reads the address up to its zero byte or the end of the data, saying
// whether the zero byte was there. Bytes that are not UTF-8 cannot be a host
// address; they read as an empty address.
juce::String readAddress (juce::MemoryInputStream& input, bool& terminated)
{
    juce::MemoryOutputStream bytes;
    terminated = false;

    while (! input.isExhausted())
    {
        const auto byte = input.readByte();

        if (byte == 0)
        {
            terminated = true;
            break;
        }

        bytes.writeByte (byte);
    }

    const auto* text = static_cast<const char*> (bytes.getData());
    const auto length = static_cast<int> (bytes.getDataSize());

    if (! juce::CharPointer_UTF8::isValidString (text, length))
        return {};

    // JUCE's check lets an overlong sequence through (two or more bytes for a
    // character that has a shorter form). Such a string holds more bytes than
    // it counts as UTF-8, and writing it into the next saved state would drop
    // the address's zero byte and shift every field after it: it is no address.
    auto address = juce::String::fromUTF8 (text, length);

    if (address.getNumBytesAsUTF8() != static_cast<std::size_t> (length))
        return {};

    return address;
}
} // namespace

const char* StateRecord::processorVersionText() noexcept
{
    return CM_PROCESSOR_VERSION;
}

void StateRecord::appendTo (juce::MemoryBlock& destination) const
{
    juce::MemoryOutputStream output (destination, true);
    output.writeInt (static_cast<int> (versionWord));
    output.writeString (rendererAddress);
    output.writeInt (objectNumber);
    output.writeInt (oscSwitch);
    output.writeInt (layerNumber);
    output.writeInt (coordinateIndex);
}

StateRecord StateRecord::read (const void* data, std::size_t sizeInBytes)
{
    StateRecord record;

    if (data == nullptr)
        return record;

    juce::MemoryInputStream input (data, sizeInBytes, false);
    record.versionWord = CVersion (input.readInt()).getWord();
    auto terminated = false;
    record.rendererAddress = readAddress (input, terminated);

    if (const auto end = static_cast<std::size_t> (input.getPosition()) + bytesAfterAddress;
        terminated && end <= sizeInBytes)
        record.end = end;

    record.objectNumber = input.readInt();
    record.oscSwitch = input.readInt();
    record.layerNumber = input.readInt();
    record.coordinateIndex = input.readInt();
    return record;
}

} // namespace cmachine
