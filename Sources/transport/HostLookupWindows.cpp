#include "transport/HostLookup.h"
#include "transport/HostLookupRequest.h"

#include <winsock2.h>

namespace cmachine
{

// A thread of its own runs the blocking getaddrinfo, so that whoever dropped
// the look-up never waits for a name server. The thread holds a reference to
// the module that contains this code and gives it up as its very last act
// (FreeLibraryAndExitThread), so that a host that unloads the plug-in while a
// name server keeps the thread waiting unloads it only once the thread ended.

namespace
{
/** The request, and this code's module, kept loaded while the thread runs. */
struct Started
{
    HostLookupRequest& request;
    HMODULE module;
};

void resolve (HostLookupRequest& request)
{
    // The socket library's start is counted: the thread's own keeps it
    // started however the plug-in's other parts start and stop it.
    WSADATA details {};
    const auto started = WSAStartup (MAKEWORD (2, 2), &details) == 0;
    request.resolve();

    if (started)
        WSACleanup();
}

DWORD WINAPI runLookup (void* parameter)
{
    const auto started = *static_cast<Started*> (parameter);
    delete static_cast<Started*> (parameter);
    resolve (started.request);
    started.request.release();
    FreeLibraryAndExitThread (started.module, 0);
}

class ThreadLookup : public HostLookup
{
public:
    explicit ThreadLookup (HostLookupRequest& started) : request (started) {}
    ~ThreadLookup() override { request.release(); }

    Outcome poll() override { return request.getOutcome(); }
    std::uint32_t getAddress() const override { return request.getAddress(); }

private:
    HostLookupRequest& request;
};
} // namespace

std::unique_ptr<HostLookup> HostLookup::start (const std::string& hostName)
{
    HMODULE module = nullptr;

    // Taken here, before the caller could drop the look-up and the host
    // unload the module.
    if (! GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR> (&runLookup), &module))
        return nullptr;

    auto* request = new HostLookupRequest (hostName);
    auto* thread = CreateThread (nullptr, 0, runLookup, new Started { *request, module }, 0, nullptr);

    if (thread == nullptr)
    {
        FreeLibrary (module);
        delete request;
        return nullptr;
    }

    CloseHandle (thread);
    return std::make_unique<ThreadLookup> (*request);
}

} // namespace cmachine
