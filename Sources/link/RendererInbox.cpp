/*
 * Keeps the report read from each datagram and drops a datagram that yields none.
 */
#include "link/RendererInbox.h"

#include "link/OscDatagramReader.h"

#include <utility>

namespace cmachine
{

RendererInbox::RendererInbox (Consumer consumerToUse)
    : LatestValueInbox ("cm renderer in", receiveBufferBytes, std::move (consumerToUse))
{
}

RendererInbox::~RendererInbox()
{
    // Closed before the base destructor runs, while this class's read() can still be called.
    close();
}

void RendererInbox::read (const std::uint8_t* data, std::size_t size)
{
    if (const auto report = OscDatagramReader::read (data, size))
        keep (*report);
}

} // namespace cmachine
