#include "transport/HostLookup.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <cstring>

namespace cmachine
{

// A thread of its own runs the blocking getaddrinfo, so that whoever dropped
// the look-up never waits for a name server. The thread holds a reference to
// the module that contains this code and gives it up as its very last act
// (FreeLibraryAndExitThread), so that a host that unloads the plug-in while a
// name server keeps the thread waiting unloads it only once the thread ended.

namespace
{
/** What the look-up's thread and its owner share; the last of the two to let
    go of it deletes it. */
struct Request
{
    std::string name;
    HMODULE module = nullptr; // this code's, kept loaded while the thread runs
    std::atomic<int> users { 2 };
    std::atomic<int> state { static_cast<int> (HostLookup::Outcome::pending) };
    std::uint32_t address = 0; // written before state, read after it

    void release()
    {
        if (users.fetch_sub (1) == 1)
            delete this;
    }
};

void resolve (Request& request)
{
    // The socket library's start is counted: the thread's own keeps it
    // started however the plug-in's other parts start and stop it.
    WSADATA details {};
    const auto started = WSAStartup (MAKEWORD (2, 2), &details) == 0;
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    auto outcome = HostLookup::Outcome::failed;

    if (started && getaddrinfo (request.name.c_str(), nullptr, &hints, &found) == 0)
    {
        for (const auto* info = found; info != nullptr; info = info->ai_next)
            if (info->ai_family == AF_INET && info->ai_addrlen >= static_cast<int> (sizeof (sockaddr_in)))
            {
                sockaddr_in address {};
                std::memcpy (&address, info->ai_addr, sizeof (address));
                request.address = address.sin_addr.s_addr;
                outcome = HostLookup::Outcome::found;
                break;
            }

        freeaddrinfo (found);
    }

    if (started)
        WSACleanup();

    request.state.store (static_cast<int> (outcome));
}

DWORD WINAPI runLookup (void* parameter)
{
    auto* request = static_cast<Request*> (parameter);
    const auto module = request->module;
    resolve (*request);
    request->release();
    FreeLibraryAndExitThread (module, 0);
}

class ThreadLookup : public HostLookup
{
public:
    explicit ThreadLookup (Request& started) : request (started) {}
    ~ThreadLookup() override { request.release(); }

    Outcome poll() override { return static_cast<Outcome> (request.state.load()); }
    std::uint32_t getAddress() const override { return request.address; }

private:
    Request& request;
};
} // namespace

std::unique_ptr<HostLookup> HostLookup::start (const std::string& hostName)
{
    auto* request = new Request();
    request->name = hostName;

    // Taken here, before the caller could drop the look-up and the host
    // unload the module.
    if (! GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR> (&runLookup), &request->module))
    {
        delete request;
        return nullptr;
    }

    auto* thread = CreateThread (nullptr, 0, runLookup, request, 0, nullptr);

    if (thread == nullptr)
    {
        FreeLibrary (request->module);
        delete request;
        return nullptr;
    }

    CloseHandle (thread);
    return std::make_unique<ThreadLookup> (*request);
}

} // namespace cmachine
