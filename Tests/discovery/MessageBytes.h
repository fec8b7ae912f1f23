#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

/** Builds message fixtures byte by byte, independently of the code under test. */
class MessageBytes
{
public:
    /** Hexadecimal byte pairs; spaces are ignored. */
    MessageBytes& hex (std::string_view digits)
    {
        std::string pair;

        for (const auto c : digits)
        {
            if (c == ' ')
                continue;

            pair.push_back (c);

            if (pair.size() == 2)
            {
                bytes.push_back (static_cast<std::uint8_t> (std::stoul (pair, nullptr, 16)));
                pair.clear();
            }
        }

        if (! pair.empty())
            throw std::invalid_argument ("odd number of hex digits");

        return *this;
    }

    /** A dotted name as labels, without the terminating zero. */
    MessageBytes& labels (std::string_view dotted)
    {
        while (! dotted.empty())
        {
            const auto dot = dotted.find ('.');
            const auto label = dotted.substr (0, dot);
            bytes.push_back (static_cast<std::uint8_t> (label.size()));
            text (label);
            dotted = dot == std::string_view::npos ? std::string_view {} : dotted.substr (dot + 1);
        }

        return *this;
    }

    /** A dotted name as labels with the terminating zero. */
    MessageBytes& name (std::string_view dotted) { return labels (dotted).hex ("00"); }

    MessageBytes& text (std::string_view characters)
    {
        bytes.insert (bytes.end(), characters.begin(), characters.end());
        return *this;
    }

    MessageBytes& u8 (unsigned value)
    {
        bytes.push_back (static_cast<std::uint8_t> (value));
        return *this;
    }

    MessageBytes& u16 (unsigned value)
    {
        bytes.push_back (static_cast<std::uint8_t> (value >> 8));
        bytes.push_back (static_cast<std::uint8_t> (value & 0xFF));
        return *this;
    }

    std::vector<std::uint8_t> get() const { return bytes; }
    operator std::vector<std::uint8_t>() const { return bytes; } // NOLINT: fixtures read naturally this way

private:
    std::vector<std::uint8_t> bytes;
};
