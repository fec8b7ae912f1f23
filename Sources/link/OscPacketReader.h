#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace cmachine
{

/** Takes an OSC 1.0 packet apart into its messages, without allocating: a
    datagram is either one message or a bundle ("#bundle", a time tag, then
    elements of a size and a message or another bundle).

    The messages of a bundle come in their order, as if each had come alone;
    time tags are not read, so every bundle applies now. What one datagram may
    cost is bounded: bundles nest at most deepestBundle deep and at most
    mostMessages messages are taken from one datagram (the rest are counted,
    not read). A bundle whose structure is broken (a size beyond what is left,
    an element that is neither a message nor a bundle, bundles nested too
    deep) is dropped whole, so that a bundle applies all of its messages or
    none; each message is then read on its own (OscDatagramReader), and one
    that is malformed is the only one lost. */
class OscPacketReader
{
public:
    static constexpr int deepestBundle = 4;
    static constexpr int mostMessages = 128;

    /** Where one message lies in the datagram. */
    struct Span
    {
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
    };

    /** The messages of one datagram; kept by the reader's thread and reused. */
    struct Messages
    {
        std::array<Span, mostMessages> spans {};
        int count = 0;
        int beyondLimit = 0; ///< messages after the first mostMessages, not taken
    };

    /** Splits the datagram into its messages; false, with none, when it is
        neither a message nor a well-formed bundle. */
    static bool split (const std::uint8_t* data, std::size_t size, Messages& messages) noexcept;

    static bool isBundle (const std::uint8_t* data, std::size_t size) noexcept;
};

} // namespace cmachine
