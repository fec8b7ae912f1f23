#pragma once

#include "session/SipHash.h"

#include <cstdint>
#include <optional>
#include <string>

namespace cmachine
{
/** What the process that holds the session's lock writes into the session's
    folder for the others: who it is, the loopback port it listens on, and
    the key of this session's messages. A new holder writes a new key and
    the next epoch. One line of text:

        corvanth-ruvirev-session 1 <epoch> <token> <port> <process id> <key>

    with the token and the key in hexadecimal (16 and 32 digits). */
struct HubRecord
{
    std::uint64_t epoch = 0;
    std::uint64_t token = 0;
    std::uint16_t port = 0;
    std::uint32_t processId = 0;
    SipHash::Key key {};

    std::string toText() const;

    /** Nothing unless the text is one such line, every field in range. */
    static std::optional<HubRecord> fromText (const std::string& text);

    static constexpr std::size_t maxTextSize = 128;
};
} // namespace cmachine
