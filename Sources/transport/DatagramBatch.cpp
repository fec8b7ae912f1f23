#include "transport/DatagramBatch.h"

#include <algorithm>
#include <cstring>

namespace cmachine
{

namespace
{
/** The OSC address: the bytes before the first zero, or all of them. */
std::uint32_t addressLength (ByteView message) noexcept
{
    const auto* end = std::find (message.data, message.data + message.size, std::uint8_t { 0 });
    return static_cast<std::uint32_t> (end - message.data);
}

std::uint32_t hashOf (const std::uint8_t* data, std::size_t size) noexcept
{
    // FNV-1a: addresses differ in their last characters, which it mixes in last.
    std::uint32_t hash = 2166136261u;

    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;

    return hash;
}

std::size_t indexSizeFor (std::size_t count) noexcept
{
    std::size_t size = 16;

    while (size < count * 2)
        size *= 2;

    return size;
}
} // namespace

bool DatagramBatch::add (ByteView message)
{
    if (message.size == 0 || message.size > maxBytes - bytes.size())
        return false;

    Entry entry;
    entry.offset = static_cast<std::uint32_t> (bytes.size());
    entry.size = static_cast<std::uint32_t> (message.size);
    entry.keyLength = addressLength (message);
    entry.keyHash = hashOf (message.data, entry.keyLength);
    bytes.insert (bytes.end(), message.data, message.data + message.size);
    entries.push_back (entry);
    return true;
}

void DatagramBatch::clear() noexcept
{
    bytes.clear();
    entries.clear();
}

ByteView DatagramBatch::at (std::size_t index) const noexcept
{
    const auto& entry = entries[index];
    return { bytes.data() + entry.offset, entry.size };
}

ByteView DatagramBatch::keyOf (const Entry& entry) const noexcept
{
    return { bytes.data() + entry.offset, entry.keyLength };
}

void DatagramBatch::append (const DatagramBatch& from, const Entry& entry)
{
    auto copy = entry;
    copy.offset = static_cast<std::uint32_t> (bytes.size());
    const auto* data = from.bytes.data() + entry.offset;
    bytes.insert (bytes.end(), data, data + entry.size);
    entries.push_back (copy);
}

void DatagramBatch::indexKeysOf (const DatagramBatch& batch)
{
    keyIndex.assign (indexSizeFor (batch.entries.size()), 0u);
    const auto mask = keyIndex.size() - 1;

    for (std::size_t position = 0; position < batch.entries.size(); ++position)
    {
        auto slot = batch.entries[position].keyHash & mask;

        while (keyIndex[slot] != 0)
            slot = (slot + 1) & mask;

        keyIndex[slot] = static_cast<std::uint32_t> (position + 1);
    }
}

bool DatagramBatch::hasKey (const DatagramBatch& indexed, const DatagramBatch& from, const Entry& entry) const noexcept
{
    const auto mask = keyIndex.size() - 1;
    const auto key = from.keyOf (entry);

    for (auto slot = entry.keyHash & mask; keyIndex[slot] != 0; slot = (slot + 1) & mask)
    {
        const auto& candidate = indexed.entries[keyIndex[slot] - 1];

        if (candidate.keyHash == entry.keyHash && candidate.keyLength == entry.keyLength
            && std::memcmp (indexed.keyOf (candidate).data, key.data, key.size) == 0)
            return true;
    }

    return false;
}

DatagramBatch::Merged DatagramBatch::merge (const DatagramBatch& older, std::size_t olderFrom, const DatagramBatch& newer)
{
    clear();
    indexKeysOf (newer);
    Merged merged;

    // Which of older's stay, and how many bytes they take.
    std::size_t keptBytes = 0;
    const auto firstOlder = older.entries.begin() + static_cast<std::ptrdiff_t> (std::min (olderFrom, older.entries.size()));

    for (auto entry = firstOlder; entry != older.entries.end(); ++entry)
        if (! hasKey (newer, older, *entry))
            keptBytes += entry->size;

    for (auto entry = firstOlder; entry != older.entries.end(); ++entry)
    {
        if (hasKey (newer, older, *entry))
        {
            ++merged.replaced;
            continue;
        }

        // The oldest give way until the rest fit beside the newer messages.
        if (keptBytes + newer.bytes.size() > maxBytes)
        {
            keptBytes -= entry->size;
            ++merged.dropped;
            continue;
        }

        append (older, *entry);
    }

    for (const auto& entry : newer.entries)
        append (newer, entry);

    return merged;
}

} // namespace cmachine
