/*
 * Finds a folder that belongs to the current user alone and keeps two files in it: a lock file,
 * held through flock by one process at a time, and a hub file, the text its holder publishes for
 * the others. Both paths come from the folder and the tag, so processes meet only when they arrive
 * at the same pair. writeHub does not check the lock, so the caller takes it first; readHub needs
 * none. attemptHandle is an open lock file still waiting for its lock, lockHandle one whose lock
 * is held.
 */
#include "session/SessionDirectory.h"

#include "session/HubRecord.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

namespace cmachine
{
namespace
{
// The same value that open returns on failure, so a failed open stored in attemptHandle counts as
// no file and the next tryLock opens it again.
constexpr std::intptr_t noLock = -1;
constexpr int otherNames = 7;

bool isDirectoryOfOurs (const struct stat& status)
{
    return S_ISDIR (status.st_mode) && status.st_uid == geteuid();
}

/** This user's alone: a folder (not a link to one), owned by the user, that
    nobody else may enter. */
bool isPrivateFolder (const std::string& path)
{
    struct stat status
    {};
    return lstat (path.c_str(), &status) == 0 && isDirectoryOfOurs (status) && (status.st_mode & 077) == 0;
}

/** The folder at path, made when missing, when it is this user's alone. */
bool makePrivateFolder (const std::string& path)
{
    if (mkdir (path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;

    return isPrivateFolder (path);
}

std::vector<std::string> candidates (const std::string& base)
{
    std::vector<std::string> folders;
    const auto uid = std::to_string (geteuid());

    if (base.empty())
    {
        // The runtime folder is the user's own, on this computer alone.
        if (const auto* runtime = std::getenv ("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
        {
            struct stat status
            {};

            // Only write access for group and others rules the runtime folder out, as the folder
            // made inside it gets the stricter 077 test: 0755 passes here, 0775 does not.
            if (lstat (runtime, &status) == 0 && isDirectoryOfOurs (status) && (status.st_mode & 022) == 0)
                folders.push_back (std::string (runtime) + "/corvanth-ruvirev");
        }
    }

    const auto* temporary = std::getenv ("TMPDIR");
    const std::string shared = ! base.empty() ? base : temporary != nullptr && temporary[0] == '/' ? temporary
                                                                                                   : "/tmp";
    folders.push_back (shared + "/corvanth-ruvirev-" + uid);

    // A name that exists but fails the private test, say because another user made it, is passed
    // over for the next number.
    for (int other = 1; other <= otherNames; ++other)
        folders.push_back (shared + "/corvanth-ruvirev-" + uid + "-" + std::to_string (other));

    return folders;
}

// Inode and device together identify a file. They differ once the path was unlinked and created
// again after the descriptor was opened; a path that is missing counts as different too.
bool sameFile (int descriptor, const std::string& path)
{
    struct stat open
    {
    }, named {};
    return fstat (descriptor, &open) == 0 && lstat (path.c_str(), &named) == 0 && open.st_ino == named.st_ino && open.st_dev == named.st_dev;
}
} // namespace

std::optional<SessionDirectory> SessionDirectory::find (const std::string& tag, const std::string& base, std::string& problem)
{
    for (const auto& folder : candidates (base))
        if (makePrivateFolder (folder))
            return SessionDirectory (folder, tag);

    problem = "no folder of this user's alone for the session in " + (base.empty() ? std::string ("the temporary folder") : base);
    return std::nullopt;
}

// The two paths are built from the member folder, as the parameter has been moved from by then, so
// folder must be declared ahead of them. Tag "a" gives session1-a.lock.
SessionDirectory::SessionDirectory (std::string folderToUse, const std::string& tag)
    : folder (std::move (folderToUse)),
      lockPath (folder + "/session1" + (tag.empty() ? "" : "-" + tag) + ".lock"),
      hubPath (folder + "/session1" + (tag.empty() ? "" : "-" + tag) + ".hub"),
      lockHandle (noLock),
      attemptHandle (noLock)
{
}

SessionDirectory::SessionDirectory (SessionDirectory&& other) noexcept
    : folder (std::move (other.folder)),
      lockPath (std::move (other.lockPath)),
      hubPath (std::move (other.hubPath)),
      lockHandle (std::exchange (other.lockHandle, noLock)),
      attemptHandle (std::exchange (other.attemptHandle, noLock))
{
}

// Swapping leaves this object's former descriptors with other, whose destructor closes them.
SessionDirectory& SessionDirectory::operator= (SessionDirectory&& other) noexcept
{
    std::swap (folder, other.folder);
    std::swap (lockPath, other.lockPath);
    std::swap (hubPath, other.hubPath);
    std::swap (lockHandle, other.lockHandle);
    std::swap (attemptHandle, other.attemptHandle);
    return *this;
}

SessionDirectory::~SessionDirectory()
{
    unlock (false);

    if (attemptHandle != noLock)
        close (static_cast<int> (attemptHandle));
}

bool SessionDirectory::tryLock()
{
    if (holdsLock())
        return true;

    // A holder that ended removed the file it held: a lock on that file locks
    // nothing anyone else will look at, so the file is opened afresh, once.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        // The file stays open between tries: each try is one call while another holds it.
        if (attemptHandle == noLock)
            attemptHandle = open (lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);

        const auto descriptor = static_cast<int> (attemptHandle);

        if (descriptor < 0 || flock (descriptor, LOCK_EX | LOCK_NB) != 0)
            return false;

        if (sameFile (descriptor, lockPath))
        {
            // The descriptor only changes its place: a flock lock belongs to the open file, and
            // closing it would let the lock go.
            lockHandle = std::exchange (attemptHandle, noLock);
            return true;
        }

        close (descriptor);
        attemptHandle = noLock;
    }

    return false;
}

bool SessionDirectory::holdsLock() const noexcept { return lockHandle != noLock; }

void SessionDirectory::unlock (bool removeFiles)
{
    if (! holdsLock())
        return;

    if (removeFiles)
    {
        // Both files go while the lock is still held. Removing them after the close could hit
        // files that the next holder has just made.
        unlink (hubPath.c_str());
        unlink (lockPath.c_str());
    }

    close (static_cast<int> (lockHandle));
    lockHandle = noLock;
}

std::optional<std::string> SessionDirectory::readHub() const
{
    const auto descriptor = open (hubPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);

    if (descriptor < 0)
        return std::nullopt;

    struct stat status
    {};
    // One byte more than a record may have, so a file that is too long can be told from one that
    // just fits.
    std::string text (HubRecord::maxTextSize + 1, '\0');
    const auto isOurs = fstat (descriptor, &status) == 0 && S_ISREG (status.st_mode) && status.st_uid == geteuid();
    const auto size = isOurs ? read (descriptor, text.data(), text.size()) : -1;
    close (descriptor);

    if (size < 0)
        return std::nullopt;

    text.resize (static_cast<std::size_t> (size));
    return text;
}

// The text goes to a file beside the hub file, which rename then puts in place in one step, so a
// reader finds the old text or the new one, not a part. The process id keeps writers apart, and
// the first unlink clears a leftover that O_EXCL would refuse.
bool SessionDirectory::writeHub (const std::string& text)
{
    const auto temporary = hubPath + "." + std::to_string (getpid()) + ".new";
    unlink (temporary.c_str());
    const auto descriptor = open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

    if (descriptor < 0)
        return false;

    const auto written = write (descriptor, text.data(), text.size());
    const auto closed = close (descriptor) == 0;

    if (written != static_cast<ssize_t> (text.size()) || ! closed || rename (temporary.c_str(), hubPath.c_str()) != 0)
    {
        unlink (temporary.c_str());
        return false;
    }

    return true;
}
} // namespace cmachine
