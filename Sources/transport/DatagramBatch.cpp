/*
 * Stores messages back to back in one byte buffer, with an offset and a size for each. Merging
 * rebuilds this batch from two others: it hashes the newer batch's addresses into a table, passes
 * over the older messages twice, first to add up the bytes that stay and then to copy them, and
 * appends the newer ones last. The table serves one merge and is refilled by the next.
 */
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

// A power of two at least twice the count: a mask can then stand for the modulo, and a probe is
// sure to meet an empty slot. 20 keys give 64, as 32 is still below 40.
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
    // bytes holds at most maxBytes, so this subtraction cannot wrap, and offsets fit the entries'
    // 32 bits.
    if (message.size == 0 || message.size > maxBytes - bytes.size())
        return false;

    entries.push_back ({ static_cast<std::uint32_t> (bytes.size()), static_cast<std::uint32_t> (message.size) });
    bytes.insert (bytes.end(), message.data, message.data + message.size);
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

DatagramBatch::Key DatagramBatch::keyOf (ByteView message) noexcept
{
    const ByteView address { message.data, addressLength (message) };
    return { address, hashOf (address.data, address.size) };
}

void DatagramBatch::append (const DatagramBatch& from, const Entry& entry)
{
    entries.push_back ({ static_cast<std::uint32_t> (bytes.size()), entry.size });
    const auto* data = from.bytes.data() + entry.offset;
    bytes.insert (bytes.end(), data, data + entry.size);
}

void DatagramBatch::indexKeysOf (const DatagramBatch& batch)
{
    // The keys point into the batch's own bytes, so it must stay unchanged until the merge is
    // done.
    newerKeys.clear();

    for (std::size_t position = 0; position < batch.getCount(); ++position)
        newerKeys.push_back (keyOf (batch.at (position)));

    keyIndex.assign (indexSizeFor (newerKeys.size()), 0u);
    const auto mask = keyIndex.size() - 1;

    for (std::size_t position = 0; position < newerKeys.size(); ++position)
    {
        auto slot = newerKeys[position].hash & mask;

        while (keyIndex[slot] != 0)
            slot = (slot + 1) & mask;

        keyIndex[slot] = static_cast<std::uint32_t> (position + 1);
    }
}

bool DatagramBatch::isReplacedBy (const Key& key) const noexcept
{
    const auto mask = keyIndex.size() - 1;

    for (auto slot = key.hash & mask; keyIndex[slot] != 0; slot = (slot + 1) & mask)
    {
        const auto& candidate = newerKeys[keyIndex[slot] - 1];

        // Different addresses can share a hash, so the bytes decide; the hash and size spare most
        // comparisons.
        if (candidate.hash == key.hash && candidate.address.size == key.address.size
            && std::memcmp (candidate.address.data, key.address.data, key.address.size) == 0)
            return true;
    }

    return false;
}

DatagramBatch::Merged DatagramBatch::merge (const DatagramBatch& older, std::size_t olderFrom, const DatagramBatch& newer)
{
    // Neither source may be this batch, whose messages are gone from here on.
    clear();
    indexKeysOf (newer);
    Merged merged;
    const auto first = std::min (olderFrom, older.getCount());

    // How many bytes of older's stay.
    std::size_t keptBytes = 0;

    for (auto position = first; position < older.getCount(); ++position)
        if (! isReplacedBy (keyOf (older.at (position))))
            keptBytes += older.entries[position].size;

    for (auto position = first; position < older.getCount(); ++position)
    {
        const auto& entry = older.entries[position];

        if (isReplacedBy (keyOf (older.at (position))))
        {
            ++merged.replaced;
            continue;
        }

        // The oldest give way until the rest fit beside the newer messages.
        if (keptBytes + newer.bytes.size() > maxBytes)
        {
            // With 1,000 bytes kept in messages of 200, and 1,048,000 newer bytes, the limit of
            // 1,048,576 is passed at 1,000, 800 and 600 kept bytes: three messages go, two stay.
            keptBytes -= entry.size;
            ++merged.dropped;
            continue;
        }

        append (older, entry);
    }

    for (const auto& entry : newer.entries)
        append (newer, entry);

    return merged;
}

} // namespace cmachine
