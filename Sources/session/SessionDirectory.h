#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cmachine
{
/** The folder where the processes of one user on this computer meet: a
    lock that the process holding the report port keeps, and the file in
    which it tells the others where it listens and the session's key
    (HubRecord). Only this user may read or write the folder, so no other
    user's program can squat the meeting point, read the key or pose as
    the holder; a folder of that name that is not this user's alone is
    passed over for the next name.

    POSIX: $XDG_RUNTIME_DIR/corvanth-ruvirev when that is this user's own,
    else corvanth-ruvirev-<uid> (then -<uid>-1 to -<uid>-7) in $TMPDIR or /tmp,
    mode 0700, never followed through a symbolic link, with one lock and one
    file for each network namespace. Windows: %LOCALAPPDATA%\Brenlow\
    Corvanth-Ruvirev\session, which the user's profile keeps private.

    The lock is the system's (flock, LockFileEx): it goes with the process,
    however that ends. */
class SessionDirectory
{
public:
    /** This user's folder, made when missing; nothing, with the reason in
        problem, when there is none. With a base, the folder is looked for
        there instead of in the system's places (tests). The files' names
        carry the tag (ProcessIdentity::networkTag). */
    static std::optional<SessionDirectory> find (const std::string& tag, const std::string& base, std::string& problem);

    SessionDirectory (SessionDirectory&& other) noexcept;
    SessionDirectory& operator= (SessionDirectory&& other) noexcept;
    SessionDirectory (const SessionDirectory&) = delete;
    SessionDirectory& operator= (const SessionDirectory&) = delete;

    /** Lets the lock go, leaving the files. */
    ~SessionDirectory();

    /** Takes the lock when no other process holds it; true while this one does. */
    bool tryLock();
    bool holdsLock() const noexcept;

    /** Lets the lock go. The last process of a session removes the files
        first, so that none stay behind (on POSIX; Windows keeps them). */
    void unlock (bool removeFiles);

    /** The hub's file as it is now, or nothing when it cannot be read. */
    std::optional<std::string> readHub() const;

    /** Replaces the hub's file in one step, so that no reader sees half of it. */
    bool writeHub (const std::string& text);

    const std::string& path() const noexcept { return folder; }

private:
    SessionDirectory (std::string folder, const std::string& tag);

    std::string folder;
    std::string lockPath;
    std::string hubPath;
    std::intptr_t lockHandle;
    std::intptr_t attemptHandle; ///< the lock file, open between tries
};
} // namespace cmachine
