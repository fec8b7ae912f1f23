/*
 * Collects type tags and argument bytes side by side while arguments are added, because the
 * message needs all its tags before the first argument. build() then joins address, tags and
 * arguments and leaves the builder unchanged.
 */
#include "OscDatagramBuilder.h"

#include <cstring>

namespace cmachine::bench
{

OscDatagramBuilder::OscDatagramBuilder (std::string_view addressText)
    : address (addressText)
{
}

OscDatagramBuilder& OscDatagramBuilder::addFloat (float value)
{
    std::uint32_t word = 0;
    std::memcpy (&word, &value, sizeof (word));
    typeTags += 'f';
    appendWord (word);
    return *this;
}

void OscDatagramBuilder::appendWord (std::uint32_t word)
{
    // Most significant byte first, as OSC wants it: 1.0f is 0x3F800000 and becomes 3F 80 00 00.
    for (const auto shift : { 24, 16, 8, 0 })
        arguments.push_back (static_cast<std::uint8_t> (word >> shift));
}

void OscDatagramBuilder::appendPadded (Datagram& bytes, std::string_view text)
{
    // Padding counts from the start of the block, so its size must be a multiple of four on entry.
    // ",f" gets two zeros, a text of four bytes gets four.
    bytes.insert (bytes.end(), text.begin(), text.end());

    // At least one terminating zero, then up to the next multiple of four.
    do
        bytes.push_back (0);
    while (bytes.size() % 4 != 0);
}

Datagram OscDatagramBuilder::build() const
{
    Datagram bytes;
    appendPadded (bytes, address);
    appendPadded (bytes, typeTags);
    bytes.insert (bytes.end(), arguments.begin(), arguments.end());
    return bytes;
}

std::string_view OscDatagramBuilder::addressOf (const Datagram& datagram)
{
    const auto* text = reinterpret_cast<const char*> (datagram.data());
    // The view points into the datagram, which must outlive it.
    return { text, strnlen (text, datagram.size()) };
}

} // namespace cmachine::bench
