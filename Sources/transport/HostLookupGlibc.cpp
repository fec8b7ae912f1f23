#include "transport/HostLookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace cmachine
{

namespace
{
/** What the C library works on until the look-up ends: it writes into it from
    its own thread, so it stays where it is until then. */
struct Request
{
    std::string name;
    addrinfo hints {};
    gaicb control {};

    bool isDone() { return gai_error (&control) != EAI_INPROGRESS; }

    ~Request()
    {
        if (control.ar_result != nullptr)
            freeaddrinfo (control.ar_result);
    }
};

/** Requests dropped while the library still worked on them, freed by a later
    look-up once it is done with them. Reachable from here, so that the leak
    checker sees memory in use, not lost. */
class DroppedRequests
{
public:
    void add (std::unique_ptr<Request> request)
    {
        const std::lock_guard<std::mutex> guard (lock);
        requests.push_back (std::move (request));
    }

    void freeFinished()
    {
        const std::lock_guard<std::mutex> guard (lock);

        for (auto request = requests.begin(); request != requests.end();)
            request = (*request)->isDone() ? requests.erase (request) : request + 1;
    }

private:
    std::mutex lock;
    std::vector<std::unique_ptr<Request>> requests;
};

DroppedRequests& droppedRequests()
{
    static DroppedRequests dropped;
    return dropped;
}

class GlibcLookup : public HostLookup
{
public:
    explicit GlibcLookup (std::unique_ptr<Request> started) : request (std::move (started)) {}

    ~GlibcLookup() override
    {
        if (outcome != Outcome::pending || gai_cancel (&request->control) != EAI_NOTCANCELED)
            return;

        droppedRequests().add (std::move (request));
    }

    Outcome poll() override
    {
        if (outcome != Outcome::pending)
            return outcome;

        const auto error = gai_error (&request->control);

        if (error == EAI_INPROGRESS)
            return outcome;

        outcome = Outcome::failed;

        if (error == 0)
            for (const auto* info = request->control.ar_result; info != nullptr; info = info->ai_next)
                if (info->ai_family == AF_INET && info->ai_addrlen >= sizeof (sockaddr_in))
                {
                    sockaddr_in found {};
                    std::memcpy (&found, info->ai_addr, sizeof (found));
                    address = found.sin_addr.s_addr;
                    outcome = Outcome::found;
                    break;
                }

        return outcome;
    }

    std::uint32_t getAddress() const override { return address; }

private:
    std::unique_ptr<Request> request;
    Outcome outcome = Outcome::pending;
    std::uint32_t address = 0;
};
} // namespace

std::unique_ptr<HostLookup> HostLookup::start (const std::string& hostName)
{
    droppedRequests().freeFinished();

    auto request = std::make_unique<Request>();
    request->name = hostName;
    request->hints.ai_family = AF_INET;
    request->hints.ai_socktype = SOCK_DGRAM;
    request->control.ar_name = request->name.c_str();
    request->control.ar_request = &request->hints;
    gaicb* list[] { &request->control };

    // No notification: the caller asks how it stands.
    if (getaddrinfo_a (GAI_NOWAIT, list, 1, nullptr) != 0)
        return nullptr;

    return std::make_unique<GlibcLookup> (std::move (request));
}

} // namespace cmachine
