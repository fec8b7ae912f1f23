#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cmachine
{
/** A read-only window on received or built message bytes.

    Every read of a message goes through has() first, so that no parser ever
    looks past the bytes that actually arrived. */
struct ByteView
{
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;

    ByteView() = default;
    ByteView (const std::uint8_t* bytes, std::size_t length) : data (bytes), size (length) {}
    ByteView (const std::vector<std::uint8_t>& bytes) : data (bytes.data()), size (bytes.size()) {} // NOLINT: implicit on purpose

    /** True when count bytes starting at offset lie inside the view. */
    bool has (std::size_t offset, std::size_t count) const noexcept
    {
        return offset <= size && count <= size - offset;
    }

    std::uint8_t u8 (std::size_t offset) const noexcept { return data[offset]; }

    std::uint16_t u16 (std::size_t offset) const noexcept
    {
        return static_cast<std::uint16_t> ((data[offset] << 8) | data[offset + 1]);
    }

    std::uint32_t u32 (std::size_t offset) const noexcept
    {
        return (std::uint32_t { data[offset] } << 24) | (std::uint32_t { data[offset + 1] } << 16)
            | (std::uint32_t { data[offset + 2] } << 8) | std::uint32_t { data[offset + 3] };
    }
};
} // namespace cmachine
