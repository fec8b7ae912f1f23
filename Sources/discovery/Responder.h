#pragma once

#include "discovery/AdvertisedService.h"

namespace cmachine
{
/** The responder thread's body: answers questions for the advertised
    service on port 5353 until service stops running. */
void runResponder (AdvertisedService& service);
} // namespace cmachine
