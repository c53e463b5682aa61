#include "platform/posix/directory_table.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/replacement.hpp"
#include "testing/scratch_disk.hpp"

namespace tarnivello::platform {
namespace {

namespace fs = std::filesystem;
using Reached = DirectoryTable::Reached;

class DirectoryTableTest : public ::testing::Test {
 protected:
  const Reached* reach(const std::vector<std::string>& names) {
    HostPath path = scratch.at(names);
    const Reached* place = nullptr;
    bool not_a_directory = false;
    HostError error = table.reach(path.components, path, place, not_a_directory);
    EXPECT_EQ(error, HostError::none) << causes.last().path << ": " << causes.last().reason;
    return error == HostError::none ? place : nullptr;
  }

  // Whether another process's view of the lock finds it free.
  bool lock_free(const Reached& place) {
    DirectoryLock other;
    return other.take(place.descriptor.get(), place.status, ::geteuid(), 0) ==
           DirectoryLock::Outcome::held;
  }

  testing::ScratchDirectory scratch;
  const fs::path& root = scratch.path();
  HostCauses causes;
  std::vector<std::string> warnings;
  DirectoryTable table{causes, warnings, 0};
};

// A directory is reached once: asked again, it is the same one however
// the disk changed meanwhile, and what lies below it is walked to from it.
TEST_F(DirectoryTableTest, ADirectoryIsReachedOnceAndWhatIsBelowFromIt) {
  fs::create_directories(root / "Board" / "Text");
  const Reached* board = reach({"Board"});
  ASSERT_NE(board, nullptr);
  fs::rename(root / "Board", root / "Moved");
  fs::create_directories(root / "Board" / "Text");  // another at its old name
  EXPECT_EQ(reach({"Board"}), board);
  const Reached* text = reach({"Board", "Text"});
  ASSERT_NE(text, nullptr);
  struct stat moved {};
  ASSERT_EQ(::stat((root / "Moved" / "Text").c_str(), &moved), 0);
  EXPECT_EQ(text->status.st_ino, moved.st_ino) << "walked from the old name's directory";
}

// The lock is taken at the first use and shared by every later one; it
// goes with the last, and only then. The one who takes it removes what
// dead runs of the user left, once.
TEST_F(DirectoryTableTest, TheLockIsSharedByItsUsersAndGoesWithTheLast) {
  const Reached* place = reach({});
  ASSERT_NE(place, nullptr);
  const std::string left = std::string(temporary_prefix) + "QUOTE.ANS-1-1";
  testing::put_file(root / left, "torn");
  EXPECT_FALSE(table.in_use(*place));
  DirectoryTable::Id first{}, second{};
  ASSERT_EQ(table.use(*place, (root / "QUOTE.ANS").string(), first), HostError::none);
  EXPECT_FALSE(fs::exists(root / left));
  testing::put_file(root / left, "torn");
  ASSERT_EQ(table.use(*place, (root / "QUOTE.ASC").string(), second), HostError::none);
  EXPECT_TRUE(fs::exists(root / left)) << "leftovers are removed when the lock is taken only";
  EXPECT_EQ(first, second);
  EXPECT_EQ(table.path(first), root.string());
  EXPECT_EQ(table.descriptor(first), place->descriptor.get());
  EXPECT_TRUE(table.in_use(*place));
  EXPECT_FALSE(lock_free(*place));
  table.release(first);
  EXPECT_TRUE(table.in_use(*place));
  EXPECT_FALSE(lock_free(*place)) << "let go of while a user was left";
  table.release(second);
  EXPECT_FALSE(table.in_use(*place));
  EXPECT_TRUE(lock_free(*place));
  EXPECT_TRUE(warnings.empty());
}

// Where no lock can be had the directory is used all the same, with a
// warning, and nothing is removed; where another holds it, the use is
// refused once the wait is over.
TEST_F(DirectoryTableTest, NoLockIsAWarningAndAnotherHoldersLockARefusal) {
  fs::create_directories(root / "Linked");
  fs::create_directories(root / "Held");
  fs::create_symlink("elsewhere", root / "Linked" / DirectoryLock::file_name);
  const std::string left = std::string(temporary_prefix) + "QUOTE.ANS-1-1";
  testing::put_file(root / "Linked" / left, "torn");
  const Reached* linked = reach({"Linked"});
  const Reached* held = reach({"Held"});
  ASSERT_NE(linked, nullptr);
  ASSERT_NE(held, nullptr);

  DirectoryTable::Id id{};
  ASSERT_EQ(table.use(*linked, (root / "Linked" / "QUOTE.ANS").string(), id), HostError::none);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], (root / "Linked").string() + ": no lock can be had (" +
                             DirectoryLock::file_name +
                             ": a symbolic link stands at its name); going on without one, and "
                             "leftovers are not removed");
  EXPECT_TRUE(fs::exists(root / "Linked" / left));

  DirectoryLock other;
  ASSERT_EQ(other.take(held->descriptor.get(), held->status, ::geteuid(), 0),
            DirectoryLock::Outcome::held);
  const std::string name = (root / "Held" / "QUOTE.ANS").string();
  EXPECT_EQ(table.use(*held, name, id), HostError::sharing_violation);
  EXPECT_EQ(causes.last().path, name);
  EXPECT_EQ(causes.last().reason,
            "its directory is still locked by another process after 0 s");
  EXPECT_FALSE(table.in_use(*held));
}

}  // namespace
}  // namespace tarnivello::platform
