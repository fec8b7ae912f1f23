#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cmachine::testing
{

/** A helper program started by a test, spoken to through its standard input
    and output, one line at a time. Used for the independent peers (an OSC
    implementation standing in for the renderer, mDNS browsers) that check our
    wire formats. The process is stopped when this object goes away. */
class PeerProcess
{
public:
    explicit PeerProcess (const std::vector<std::string>& commandLine);
    ~PeerProcess();

    PeerProcess (const PeerProcess&) = delete;
    PeerProcess& operator= (const PeerProcess&) = delete;

    bool isRunning() const noexcept;

    /** The next line the peer printed, without its newline, or nothing when
        none arrives in time. */
    std::optional<std::string> readLine (std::chrono::milliseconds limit);

    bool writeLine (const std::string& line);

private:
#ifdef _WIN32
    // Under Wine the peer is a Linux program: it speaks through a loopback TCP
    // connection that a shell makes its standard input and output.
    std::uintptr_t connection;
#else
    int pid = -1;
    int toPeer = -1;
    int fromPeer = -1;
#endif
    std::string buffered;

    /** Takes the next whole line already read, without its newline. */
    std::optional<std::string> takeBufferedLine()
    {
        const auto newline = buffered.find ('\n');

        if (newline == std::string::npos)
            return std::nullopt;

        auto line = buffered.substr (0, newline);
        buffered.erase (0, newline + 1);
        return line;
    }
};

} // namespace cmachine::testing
