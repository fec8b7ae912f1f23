/*
 * Turns one datagram into at most one report, appended to the caller's batch; an invalid datagram
 * adds nothing.
 */
#include "link/RendererDatagramReader.h"

#include "link/OscDatagramReader.h"

namespace cmachine
{

void RendererDatagramReader::read (const std::uint8_t* data, std::size_t size, std::vector<IncomingReport>& batch) const
{
    if (const auto report = OscDatagramReader::read (data, size))
        batch.push_back (*report);
}

} // namespace cmachine
