#pragma once

#include "discovery/ByteView.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cmachine
{

/** OSC messages on their way to one target, in the order they were added.

    Each message is known by its OSC address, the bytes before its first zero
    (/cm/plugin/obj/pos/xyz/7 names one object and one kind of value). When
    the messages of a newer tick meet those of an older one that were not sent
    yet (merge), a message of the newer one replaces every older message with
    the same address: what waits is the latest value of each object and kind,
    never a backlog. Within one batch every message stays, also two with the
    same address: two instances with one object number both speak.

    Its buffers grow to the largest batch they held and are kept: a batch no
    larger than before allocates nothing. */
class DatagramBatch
{
public:
    /** Adds a copy of the message; false, and nothing added, for an empty
        message or one that would take the batch beyond maxBytes. */
    bool add (ByteView message);

    void clear() noexcept;

    bool isEmpty() const noexcept { return entries.empty(); }
    std::size_t getCount() const noexcept { return entries.size(); }
    std::size_t getBytes() const noexcept { return bytes.size(); }

    /** The message at index, valid until the batch changes. */
    ByteView at (std::size_t index) const noexcept;

    struct Merged
    {
        std::size_t replaced = 0; ///< older messages that a newer one with their address replaced
        std::size_t dropped = 0;  ///< older messages left out for want of room
    };

    /** Makes this batch the messages of older from olderFrom on that no
        message of newer replaces, in their order, then every message of
        newer. Where both would not fit maxBytes, the oldest of older's go. */
    Merged merge (const DatagramBatch& older, std::size_t olderFrom, const DatagramBatch& newer);

    /** Room for a tick of 128 instances whose every value changed, on either
        link, many times over. */
    static constexpr std::size_t maxBytes = std::size_t { 1 } << 20;

private:
    struct Entry
    {
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
    };

    /** A message's address and its hash, found only when batches merge:
        the tick that adds the messages never pays for them. */
    struct Key
    {
        ByteView address;
        std::uint32_t hash = 0;
    };

    static Key keyOf (ByteView message) noexcept;
    void append (const DatagramBatch& from, const Entry& entry);
    void indexKeysOf (const DatagramBatch& batch);
    bool isReplacedBy (const Key& key) const noexcept;

    std::vector<std::uint8_t> bytes;
    std::vector<Entry> entries;
    // While a merge fills this batch: the newer batch's keys, and their
    // positions (plus one) by hash, open addressing, at most half full.
    std::vector<Key> newerKeys;
    std::vector<std::uint32_t> keyIndex;
};

} // namespace cmachine
