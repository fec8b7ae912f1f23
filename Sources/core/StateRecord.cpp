#include "core/StateRecord.h"

#include "core/CVersion.h"
#include "core/SavedAddress.h"

namespace cmachine
{

namespace
{
// The four integers after the address's zero byte.
constexpr std::size_t bytesAfterAddress = 4 * sizeof (std::int32_t);
} // namespace

const char* StateRecord::processorVersionText() noexcept
{
    return CM_PROCESSOR_VERSION;
}

void StateRecord::appendTo (juce::MemoryBlock& destination) const
{
    juce::MemoryOutputStream output (destination, true);
    output.writeInt (static_cast<int> (versionWord));
    SavedAddress::write (output, rendererAddress);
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

    // Without its zero byte the address has no end, and the integers after it
    // no place: a record cut short reads as zeros and no address, not as the
    // address of some other host.
    const auto fieldStart = static_cast<std::size_t> (input.getPosition());
    const auto field = SavedAddress::read (static_cast<const std::uint8_t*> (data) + fieldStart, sizeInBytes - fieldStart);

    if (! field.size)
        return record;

    record.rendererAddress = field.address;
    const auto integersStart = fieldStart + *field.size;
    input.setPosition (static_cast<juce::int64> (integersStart));

    if (integersStart + bytesAfterAddress <= sizeInBytes)
        record.end = integersStart + bytesAfterAddress;

    record.objectNumber = input.readInt();
    record.oscSwitch = input.readInt();
    record.layerNumber = input.readInt();
    record.coordinateIndex = input.readInt();
    return record;
}

} // namespace cmachine
