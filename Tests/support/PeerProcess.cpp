/*
 * Starts a program with its standard input and output on two pipes and exchanges lines with it.
 * The constructor forks, readLine() and writeLine() work on the parent's pipe ends, and the
 * destructor ends and reaps the peer. A descriptor of -1 means closed, and both line methods check
 * for it.
 */
#include "PeerProcess.h"

#include <csignal>
#include <cerrno>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cmachine::testing
{

namespace
{
void closeIfOpen (int& fd)
{
    if (fd >= 0)
        close (fd);

    // Makes a second call harmless: the system may reuse the old number for another file.
    fd = -1;
}

bool waitForExit (int pid, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;

    while (std::chrono::steady_clock::now() < deadline)
    {
        int status = 0;

        // With WNOHANG this returns 0 while the peer still runs. A match also reaps it, so no
        // zombie remains.
        if (waitpid (pid, &status, WNOHANG) == pid)
            return true;

        usleep (5000);
    }

    return false;
}
} // namespace

PeerProcess::PeerProcess (const std::vector<std::string>& commandLine)
{
    int input[2], output[2];

    if (commandLine.empty() || pipe (input) != 0)
        return;

    if (pipe (output) != 0)
    {
        close (input[0]);
        close (input[1]);
        return;
    }

    std::vector<char*> arguments;

    // The pointers refer to the caller's strings, which live until the constructor returns; execv
    // needs the null entry at the end.
    for (const auto& argument : commandLine)
        arguments.push_back (const_cast<char*> (argument.c_str()));

    arguments.push_back (nullptr);
    pid = fork();

    if (pid == 0)
    {
        dup2 (input[0], STDIN_FILENO);
        dup2 (output[1], STDOUT_FILENO);
        // The peer must not keep the write end of its own input, or it would never see that input
        // close.
        close (input[0]);
        close (input[1]);
        close (output[0]);
        close (output[1]);
        execv (arguments[0], arguments.data());
        // Reached only if execv fails. _exit skips the exit handlers and stream buffers inherited
        // from the parent.
        _exit (127);
    }

    close (input[0]);
    // While the parent held this write end, reading could never reach end of file.
    close (output[1]);
    toPeer = input[1];
    fromPeer = output[0];

    if (pid < 0)
    {
        closeIfOpen (toPeer);
        closeIfOpen (fromPeer);
    }
}

bool PeerProcess::isRunning() const noexcept { return pid > 0; }

PeerProcess::~PeerProcess()
{
    // A closed standard input asks the peer to end; a stubborn one is killed.
    closeIfOpen (toPeer);

    if (pid > 0 && ! waitForExit (pid, std::chrono::seconds (2)))
    {
        kill (pid, SIGKILL);
        waitForExit (pid, std::chrono::seconds (2));
    }

    closeIfOpen (fromPeer);
}

std::optional<std::string> PeerProcess::readLine (std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;

    for (;;)
    {
        // Comes before the checks for time and a closed pipe, so lines already received are still
        // handed out after the peer has ended.
        if (auto line = takeBufferedLine())
            return line;

        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());

        if (fromPeer < 0 || remaining.count() <= 0)
            return std::nullopt;

        pollfd request { fromPeer, POLLIN, 0 };

        if (poll (&request, 1, static_cast<int> (remaining.count())) <= 0)
            continue;

        char chunk[4096];
        const auto received = read (fromPeer, chunk, sizeof (chunk));

        if (received <= 0)
        {
            closeIfOpen (fromPeer);
            continue;
        }

        buffered.append (chunk, static_cast<std::size_t> (received));
    }
}

bool PeerProcess::writeLine (const std::string& line)
{
    if (toPeer < 0)
        return false;

    const auto text = line + "\n";
    std::size_t written = 0;

    // A pipe may accept only part of the text, so the rest is sent from where the last write
    // stopped.
    while (written < text.size())
    {
        const auto result = write (toPeer, text.data() + written, text.size() - written);

        if (result < 0 && errno == EINTR)
            continue;

        if (result <= 0)
            return false;

        written += static_cast<std::size_t> (result);
    }

    return true;
}

} // namespace cmachine::testing
