/*
 * Exercises the session folder, its lock and its hub file inside a temporary base folder made anew
 * for each test. Two SessionDirectory objects found with the same tag play two processes that meet
 * in one folder. The tests of ownership, permissions and links need POSIX calls and are left out
 * on Windows.
 */
#include "TemporaryFolder.h"

#include "session/SessionDirectory.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace cmachine;
using cmachine::testing::TemporaryFolder;

namespace
{
// A failed search is reported here with its problem text, but the empty result is still returned,
// so callers assert on it before using it.
std::optional<SessionDirectory> findIn (const TemporaryFolder& base, const std::string& tag = "net1")
{
    std::string problem;
    auto found = SessionDirectory::find (tag, base.text(), problem);
    EXPECT_TRUE (found.has_value()) << problem;
    return found;
}
} // namespace

TEST (SessionDirectory, OneProcessAtATimeHoldsTheLock)
{
    const TemporaryFolder base;
    auto first = findIn (base);
    auto second = findIn (base);
    ASSERT_TRUE (first && second);
    EXPECT_EQ (first->path(), second->path());

    ASSERT_TRUE (first->tryLock());
    EXPECT_TRUE (first->tryLock()) << "the holder holds it still";
    // The refusal holds between two objects of one process as well, so the lock belongs to the
    // object that took it.
    EXPECT_FALSE (second->tryLock());

    first->unlock (false);
    EXPECT_FALSE (first->holdsLock());
    EXPECT_TRUE (second->tryLock()) << "let go, it is the next one's";

    auto otherNamespace = findIn (base, "net2");
    ASSERT_TRUE (otherNamespace);
    EXPECT_TRUE (otherNamespace->tryLock()) << "another network namespace has a session of its own";
}

TEST (SessionDirectory, TheHubFileIsReplacedWhole)
{
    const TemporaryFolder base;
    auto holder = findIn (base);
    auto reader = findIn (base);
    ASSERT_TRUE (holder && reader);
    EXPECT_FALSE (reader->readHub().has_value()) << "none yet";

    ASSERT_TRUE (holder->tryLock());
    ASSERT_TRUE (holder->writeHub ("first\n"));
    // The reader never takes the lock: reading the hub file works while another object holds it.
    EXPECT_EQ (reader->readHub(), "first\n");
    ASSERT_TRUE (holder->writeHub ("second\n"));
    EXPECT_EQ (reader->readHub(), "second\n");
}

#ifndef _WIN32
TEST (SessionDirectory, TheFolderIsThisUsersAloneAndTheLastHolderLeavesNothing)
{
    const TemporaryFolder base;
    auto holder = findIn (base);
    ASSERT_TRUE (holder);

    struct stat status
    {};
    // lstat does not follow links, so a link in the folder's place would be examined itself and
    // not its target.
    ASSERT_EQ (lstat (holder->path().c_str(), &status), 0);
    EXPECT_EQ (status.st_mode & 0777, 0700u);
    EXPECT_EQ (status.st_uid, geteuid());

    ASSERT_TRUE (holder->tryLock());
    ASSERT_TRUE (holder->writeHub ("hub\n"));
    // With true, the hub file goes along with the lock, as the next line checks; the first test
    // passes false and only lets the lock go.
    holder->unlock (true);
    EXPECT_FALSE (holder->readHub().has_value());

    auto next = findIn (base);
    ASSERT_TRUE (next && next->tryLock()) << "a new lock where the old one was removed";
}

TEST (SessionDirectory, AFolderOfTheNameThatIsNotThisUsersAloneIsPassedOver)
{
    const TemporaryFolder base;
    // Must match the name that find() builds from the effective user, or the obstacles below would
    // stand where it never looks.
    const auto name = base.text() + "/corvanth-ruvirev-" + std::to_string (geteuid());

    // Another program made the first name open to everyone, and the second
    // a link to a folder of its choice.
    ASSERT_EQ (mkdir (name.c_str(), 0700), 0);
    // A separate chmod, because the mode given to mkdir is reduced by the umask: 0777 under a
    // umask of 022 would become 0755.
    ASSERT_EQ (chmod (name.c_str(), 0777), 0);
    const auto elsewhere = base.text() + "/elsewhere";
    ASSERT_EQ (mkdir (elsewhere.c_str(), 0700), 0);
    // The target is a private folder of this user, so being a link is the only reason to refuse
    // this name.
    ASSERT_EQ (symlink (elsewhere.c_str(), (name + "-1").c_str()), 0);

    // Giving a folder to another user takes root's rights. Other users skip this obstacle, so for
    // them the first free name is -2 and for root it is -3.
    if (geteuid() == 0)
    {
        // The third is another user's.
        ASSERT_EQ (mkdir ((name + "-2").c_str(), 0700), 0);
        ASSERT_EQ (chown ((name + "-2").c_str(), 65534, 65534), 0);
    }

    auto found = findIn (base);
    ASSERT_TRUE (found);
    EXPECT_EQ (found->path(), name + (geteuid() == 0 ? "-3" : "-2"));

    // Every name taken: there is none.
    for (int other = 0; other <= 7; ++other)
    {
        // The eight candidates are the bare name and then -1 to -7.
        const auto squatted = other == 0 ? name : name + "-" + std::to_string (other);
        struct stat existing
        {};

        if (lstat (squatted.c_str(), &existing) != 0)
        {
            ASSERT_EQ (mkdir (squatted.c_str(), 0755), 0);
        }
        else if (! S_ISLNK (existing.st_mode))
        {
            // Opens the folder found above to others as well, so it no longer qualifies. Links are
            // left alone, as chmod would follow them and change the target.
            ASSERT_EQ (chmod (squatted.c_str(), 0755), 0);
        }
    }

    std::string problem;
    EXPECT_FALSE (SessionDirectory::find ("net1", base.text(), problem).has_value()) << "every name is taken";
    // A failed search must also say why, since findIn prints this text.
    EXPECT_FALSE (problem.empty());
}
#endif
