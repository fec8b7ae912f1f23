#pragma once

namespace cmachine
{
/** Keeps the platform's socket library started while it lives. Windows
    needs that before the first socket call of the process, and the plug-in's
    host may not have started it; the library counts its starts, so this
    neither disturbs nor depends on a start made elsewhere. Elsewhere there is
    nothing to start. */
class SocketLibrary
{
public:
#ifdef _WIN32
    SocketLibrary();
    ~SocketLibrary();

    SocketLibrary (const SocketLibrary&) = delete;
    SocketLibrary& operator= (const SocketLibrary&) = delete;

private:
    bool started = false;
#endif
};
} // namespace cmachine
