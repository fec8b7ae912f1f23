#pragma once

#include "link/IncomingReport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cmachine
{

/** How the renderer's inbox reads a datagram: as one report, or none when it
    is no valid message (OscDatagramReader, which drops bundles too). */
class RendererDatagramReader
{
public:
    using Report = IncomingReport;

    void read (const std::uint8_t* data, std::size_t size, std::vector<IncomingReport>& batch) const;

    static constexpr std::size_t mostReportsPerDatagram = 1;
};

} // namespace cmachine
