#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace cmachine::testing
{
/** A folder of the test's own, only its user's, removed with everything in it at the end. */
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        std::random_device random;
        path = std::filesystem::temp_directory_path() / ("cm-session-test-" + std::to_string (random()) + std::to_string (random()));
        std::filesystem::create_directory (path);
        std::filesystem::permissions (path, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    }

    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all (path, ignored);
    }

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    std::string text() const { return path.string(); }

    std::filesystem::path path;
};
} // namespace cmachine::testing
