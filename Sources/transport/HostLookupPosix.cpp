#include "transport/HostLookup.h"
#include "transport/HostLookupRequest.h"

#include <dlfcn.h>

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
void keepThisModuleLoaded()
{
    Dl_info module {};

    if (dladdr (reinterpret_cast<void*> (&keepThisModuleLoaded), &module) != 0 && module.dli_fname != nullptr)
        dlopen (module.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

class ThreadLookup : public HostLookup
{
public:
    ThreadLookup (HostLookupRequest& started, std::thread&& running) : request (started), thread (std::move (running)) {}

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

    Outcome poll() override { return request.getOutcome(); }
    std::uint32_t getAddress() const override { return request.getAddress(); }

private:
    HostLookupRequest& request;
    std::thread thread;
};
} // namespace

std::unique_ptr<HostLookup> HostLookup::start (const std::string& hostName)
{
    auto* request = new HostLookupRequest (hostName);

    try
    {
        std::thread thread ([request] {
            request->resolve();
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
