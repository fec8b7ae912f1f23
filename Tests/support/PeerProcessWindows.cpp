#include "PeerProcess.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

// The Windows build's tests run under Wine, and their peers are Linux programs
// (Debian's Python with liblo or zeroconf). Wine starts a Linux program but
// gives it none of the Windows pipes as its standard input and output, so bash
// connects those to a loopback TCP socket that the test listens on, and the
// lines go through that connection. The peer learns of the test's end by the
// end of its input, as on Linux.

namespace cmachine::testing
{

namespace
{
constexpr auto noConnection = static_cast<std::uintptr_t> (INVALID_SOCKET);
constexpr int acceptLimitMs = 10000;

/** One argument of a command line, quoted the way Windows splits it again. */
std::wstring quoted (const std::string& argument)
{
    std::wstring text = L"\"";
    std::size_t backslashes = 0;

    for (const auto character : argument)
    {
        if (character == '\\')
        {
            ++backslashes;
            continue;
        }

        text.append (character == '"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        text += static_cast<wchar_t> (static_cast<unsigned char> (character));
    }

    text.append (backslashes * 2, L'\\');
    return text + L"\"";
}

SOCKET listenOnLoopback (std::uint16_t& port)
{
    const auto listener = socket (AF_INET, SOCK_STREAM, IPPROTO_TCP);

    if (listener == INVALID_SOCKET)
        return INVALID_SOCKET;

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    int length = sizeof (address);

    if (bind (listener, reinterpret_cast<sockaddr*> (&address), length) != 0 || listen (listener, 1) != 0
        || getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) != 0)
    {
        closesocket (listener);
        return INVALID_SOCKET;
    }

    port = ntohs (address.sin_port);
    return listener;
}

bool startThroughShell (const std::vector<std::string>& commandLine, std::uint16_t port)
{
    std::wstring text = quoted ("/bin/bash") + L" -c "
        + quoted (R"(exec 3<>"/dev/tcp/127.0.0.1/$0" && exec "$@" <&3 >&3 3>&-)") + L" "
        + quoted (std::to_string (port));

    for (const auto& argument : commandLine)
        text += L" " + quoted (argument);

    STARTUPINFOW startup {};
    startup.cb = sizeof (startup);
    PROCESS_INFORMATION started {};

    if (! CreateProcessW (L"Z:\\bin\\bash", text.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
        return false;

    // Wine gives no handles for a Linux program it started.
    for (const auto handle : { started.hProcess, started.hThread })
        if (handle != nullptr)
            CloseHandle (handle);

    return true;
}

bool waitReadable (SOCKET socket, int limitMs)
{
    fd_set readable;
    FD_ZERO (&readable);
    FD_SET (socket, &readable);
    timeval limit { limitMs / 1000, (limitMs % 1000) * 1000 };
    return select (0, &readable, nullptr, nullptr, &limit) == 1;
}
} // namespace

PeerProcess::PeerProcess (const std::vector<std::string>& commandLine) : connection (noConnection)
{
    WSADATA winsock {};

    if (commandLine.empty() || WSAStartup (MAKEWORD (2, 2), &winsock) != 0)
        return;

    std::uint16_t port = 0;
    const auto listener = listenOnLoopback (port);

    if (listener != INVALID_SOCKET && startThroughShell (commandLine, port) && waitReadable (listener, acceptLimitMs))
        connection = static_cast<std::uintptr_t> (accept (listener, nullptr, nullptr));

    if (listener != INVALID_SOCKET)
        closesocket (listener);
}

bool PeerProcess::isRunning() const noexcept { return connection != noConnection; }

PeerProcess::~PeerProcess()
{
    if (connection == noConnection)
    {
        WSACleanup();
        return;
    }

    // The end of its input asks the peer to end; it has ended when its output does.
    const auto socket = static_cast<SOCKET> (connection);
    shutdown (socket, SD_SEND);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);
    char chunk[4096];

    while (std::chrono::steady_clock::now() < deadline && waitReadable (socket, 100))
        if (recv (socket, chunk, sizeof (chunk), 0) <= 0)
            break;

    closesocket (socket);
    WSACleanup();
}

std::optional<std::string> PeerProcess::readLine (std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;

    for (;;)
    {
        if (auto line = takeBufferedLine())
            return line;

        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());

        if (connection == noConnection || remaining.count() <= 0)
            return std::nullopt;

        const auto socket = static_cast<SOCKET> (connection);

        if (! waitReadable (socket, static_cast<int> (remaining.count())))
            continue;

        char chunk[4096];
        const auto received = recv (socket, chunk, sizeof (chunk), 0);

        if (received <= 0)
            return std::nullopt;

        buffered.append (chunk, static_cast<std::size_t> (received));
    }
}

bool PeerProcess::writeLine (const std::string& line)
{
    if (connection == noConnection)
        return false;

    const auto text = line + "\n";
    std::size_t written = 0;

    while (written < text.size())
    {
        const auto result = send (static_cast<SOCKET> (connection), text.data() + written, static_cast<int> (text.size() - written), 0);

        if (result <= 0)
            return false;

        written += static_cast<std::size_t> (result);
    }

    return true;
}

} // namespace cmachine::testing
