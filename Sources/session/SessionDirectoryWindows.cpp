/*
 * Keeps a lock file and a hub file in a session folder below the local application data folder or
 * a given base. The holder is whoever has one byte of the lock file locked through LockFileEx; the
 * hub file is replaced by moving a finished file over it. Paths are kept as UTF-8 and converted to
 * UTF-16 for the calls. An open lock file waits in attemptHandle and moves to lockHandle once
 * locked. The files outlast their holder, so a later one can still read the hub text of the one
 * before.
 */
#include "session/SessionDirectory.h"

#include "session/HubRecord.h"

#include <windows.h>

#include <utility>
#include <vector>

namespace cmachine
{
namespace
{
// CreateFileW reports failure as INVALID_HANDLE_VALUE, which is not 0, so a failed open has to be
// caught before it is stored: in attemptHandle it would pass for an open file.
constexpr std::intptr_t noLock = 0;
constexpr int replaceAttempts = 20;

// The first call measures, the second converts into a string of just that size. Empty text is
// answered beforehand because the Windows function treats a length of 0 as an error.
std::wstring wide (const std::string& text)
{
    if (text.empty())
        return {};

    const auto size = MultiByteToWideChar (CP_UTF8, 0, text.data(), static_cast<int> (text.size()), nullptr, 0);
    std::wstring converted (static_cast<std::size_t> (size), L'\0');
    MultiByteToWideChar (CP_UTF8, 0, text.data(), static_cast<int> (text.size()), converted.data(), size);
    return converted;
}

std::string narrow (const std::wstring& text)
{
    if (text.empty())
        return {};

    const auto size = WideCharToMultiByte (CP_UTF8, 0, text.data(), static_cast<int> (text.size()), nullptr, 0, nullptr, nullptr);
    std::string converted (static_cast<std::size_t> (size), '\0');
    WideCharToMultiByte (CP_UTF8, 0, text.data(), static_cast<int> (text.size()), converted.data(), size, nullptr, nullptr);
    return converted;
}

/** A folder, not a link to one elsewhere. */
bool isPlainFolder (const std::wstring& path)
{
    // Symbolic links and junctions carry the reparse point attribute, and the call describes the
    // link itself, not what it leads to.
    const auto attributes = GetFileAttributesW (path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

bool makeFolder (const std::wstring& path)
{
    if (! CreateDirectoryW (path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return false;

    return isPlainFolder (path);
}

std::wstring localApplicationData()
{
    std::vector<wchar_t> buffer (MAX_PATH);

    for (;;)
    {
        // The length leaves out the closing null when the value fits and counts it when it does
        // not. With 300 characters the first call, given 260 elements, returns 301; the second,
        // given 301, returns 300 and ends the loop.
        const auto length = GetEnvironmentVariableW (L"LOCALAPPDATA", buffer.data(), static_cast<DWORD> (buffer.size()));

        if (length == 0)
            return {};

        if (length < buffer.size())
            return std::wstring (buffer.data(), length);

        buffer.resize (length);
    }
}

// Sharing in all three modes lets other processes open the same file meanwhile, so the byte lock
// decides who holds the session and not the open itself.
HANDLE openShared (const std::wstring& path, DWORD access, DWORD creation)
{
    return CreateFileW (path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
}
} // namespace

std::optional<SessionDirectory> SessionDirectory::find (const std::string& tag, const std::string& base, std::string& problem)
{
    // Each folder on the way is made in turn, each inheriting the profile's
    // permissions, which keep other users out.
    const auto root = base.empty() ? localApplicationData() : wide (base);

    if (root.empty() || ! isPlainFolder (root))
    {
        problem = "no folder for local application data";
        return std::nullopt;
    }

    // CreateDirectoryW makes only the last part of a path, hence one call for each part: one below
    // a given base, three below the application data folder. Each must prove a plain folder before
    // the next is made inside it.
    auto folder = root;

    for (const auto* part : base.empty() ? std::vector<const wchar_t*> { L"Brenlow", L"Corvanth-Ruvirev", L"session" } : std::vector<const wchar_t*> { L"session" })
    {
        folder += L"\\";
        folder += part;

        if (! makeFolder (folder))
        {
            problem = "cannot make " + narrow (folder);
            return std::nullopt;
        }
    }

    return SessionDirectory (narrow (folder), tag);
}

SessionDirectory::SessionDirectory (std::string folderToUse, const std::string& tag)
    : folder (std::move (folderToUse)),
      lockPath (folder + "\\session1" + (tag.empty() ? "" : "-" + tag) + ".lock"),
      hubPath (folder + "\\session1" + (tag.empty() ? "" : "-" + tag) + ".hub"),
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
        CloseHandle (reinterpret_cast<HANDLE> (attemptHandle));
}

bool SessionDirectory::tryLock()
{
    if (holdsLock())
        return true;

    // The file stays open between tries: each try is one call while another holds it.
    if (attemptHandle == noLock)
    {
        const auto file = openShared (wide (lockPath), GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);

        if (file == INVALID_HANDLE_VALUE)
            return false;

        attemptHandle = reinterpret_cast<std::intptr_t> (file);
    }

    // The zeroed OVERLAPPED sets the start of the range to offset 0, and the range is one byte
    // long. Windows allows a lock beyond the end of a file, so the lock file can stay empty.
    OVERLAPPED range {};

    if (! LockFileEx (reinterpret_cast<HANDLE> (attemptHandle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range))
        return false;

    lockHandle = std::exchange (attemptHandle, noLock);
    return true;
}

bool SessionDirectory::holdsLock() const noexcept { return lockHandle != noLock; }

void SessionDirectory::unlock (bool)
{
    // Windows keeps the files: another process may have the lock file open
    // to wait for it, and a file removed under it could not be opened again
    // until that process lets it go.
    if (! holdsLock())
        return;

    // The byte lock goes with the handle, so there is no separate unlock call.
    CloseHandle (reinterpret_cast<HANDLE> (lockHandle));
    lockHandle = noLock;
}

std::optional<std::string> SessionDirectory::readHub() const
{
    const auto file = openShared (wide (hubPath), GENERIC_READ, OPEN_EXISTING);

    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;

    std::string text (HubRecord::maxTextSize + 1, '\0');
    DWORD size = 0;
    const auto read = ReadFile (file, text.data(), static_cast<DWORD> (text.size()), &size, nullptr);
    CloseHandle (file);

    if (! read)
        return std::nullopt;

    text.resize (size);
    return text;
}

bool SessionDirectory::writeHub (const std::string& text)
{
    // The process id keeps the temporary files of several writers apart, and CREATE_ALWAYS empties
    // a leftover of the same name.
    const auto temporary = wide (hubPath + "." + std::to_string (GetCurrentProcessId()) + ".new");
    const auto file = openShared (temporary, GENERIC_WRITE, CREATE_ALWAYS);

    if (file == INVALID_HANDLE_VALUE)
        return false;

    DWORD written = 0;
    const auto wrote = WriteFile (file, text.data(), static_cast<DWORD> (text.size()), &written, nullptr) && written == text.size();
    CloseHandle (file);

    // A reader that has the file open for a moment makes the replacement fail
    // until it lets go.
    for (int attempt = 0; wrote && attempt < replaceAttempts; ++attempt)
    {
        // Twenty tries with a pause of 5 ms after each failure can hold the caller for 100 ms or
        // somewhat longer. After a failed write the loop is not entered and only the temporary
        // file is removed.
        if (MoveFileExW (temporary.c_str(), wide (hubPath).c_str(), MOVEFILE_REPLACE_EXISTING))
            return true;

        Sleep (5);
    }

    DeleteFileW (temporary.c_str());
    return false;
}
} // namespace cmachine
