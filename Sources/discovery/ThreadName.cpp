#include "discovery/ThreadName.h"

#if defined(__linux__)
#include <pthread.h>
#endif

namespace cmachine
{

void nameCurrentThread ([[maybe_unused]] const char* name) noexcept
{
    // Elsewhere the threads keep the names the system gives them; only the
    // Linux tools read them.
#if defined(__linux__)
    pthread_setname_np (pthread_self(), name);
#endif
}

} // namespace cmachine
