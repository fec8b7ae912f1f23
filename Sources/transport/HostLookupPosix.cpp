#include "transport/HostLookup.h"

#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

namespace cmachine
{

// A thread of its own runs the blocking getaddrinfo, so that whoever dropped
// the look-up never waits for a name server. A thread dropped while a name
// server still holds it runs this module's code until it ends: the module is
// then kept loaded for the rest of the process (RTLD_NODELETE), so that a
// host that unloads the plug-in meanwhile does not pull the code from under
// the thread. That happens only when the plug-in closes while a name server
// does not answer.

namespace
{
/** What the look-up's thread and its owner share; the last of the two to let
    go of it deletes it. */
struct Request
{
    std::string name;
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
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    auto outcome = HostLookup::Outcome::failed;

    if (getaddrinfo (request.name.c_str(), nullptr, &hints, &found) == 0)
    {
        for (const auto* info = found; info != nullptr; info = info->ai_next)
            if (info->ai_family == AF_INET && info->ai_addrlen >= sizeof (sockaddr_in))
            {
                sockaddr_in address {};
                std::memcpy (&address, info->ai_addr, sizeof (address));
                request.address = address.sin_addr.s_addr;
                outcome = HostLookup::Outcome::found;
                break;
            }

        freeaddrinfo (found);
    }

    request.state.store (static_cast<int> (outcome));
}

void keepThisModuleLoaded()
{
    Dl_info module {};

    if (dladdr (reinterpret_cast<void*> (&keepThisModuleLoaded), &module) != 0 && module.dli_fname != nullptr)
        dlopen (module.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

class ThreadLookup : public HostLookup
{
public:
    ThreadLookup (Request& started, std::thread&& running) : request (started), thread (std::move (running)) {}

    ~ThreadLookup() override
    {
        if (poll() == Outcome::pending)
        {
            keepThisModuleLoaded();
            thread.detach();
        }
        else
        {
            thread.join();
        }

        request.release();
    }

    Outcome poll() override { return static_cast<Outcome> (request.state.load()); }
    std::uint32_t getAddress() const override { return request.address; }

private:
    Request& request;
    std::thread thread;
};
} // namespace

std::unique_ptr<HostLookup> HostLookup::start (const std::string& hostName)
{
    auto* request = new Request();
    request->name = hostName;

    try
    {
        std::thread thread ([request] {
            resolve (*request);
            request->release();
        });

        return std::make_unique<ThreadLookup> (*request, std::move (thread));
    }
    catch (const std::system_error&)
    {
        // No thread to be had: the look-up fails.
        delete request;
        return nullptr;
    }
}

} // namespace cmachine
