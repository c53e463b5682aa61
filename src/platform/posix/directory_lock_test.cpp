#include "platform/posix/directory_lock.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/scratch_disk.hpp"

namespace tarnivello::platform {
namespace {

namespace fs = std::filesystem;

// The lock file must be the directory's own: a second hard link makes it
// another name of a file somewhere else (one its owner could not write
// otherwise), a link at its name is never followed; a plain file of the
// run's user is the lock.
TEST(DirectoryLock, OnlyAFileOfItsOwnAtItsNameIsTheLock) {
  struct Row {
    const char* what;
    void (*make)(const fs::path& directory, const fs::path& elsewhere);
    DirectoryLock::Outcome outcome;
  };
  const Row rows[] = {
      {"none yet", [](const fs::path&, const fs::path&) {}, DirectoryLock::Outcome::held},
      {"a file of its own",
       [](const fs::path& directory, const fs::path&) {
         testing::put_file(directory / DirectoryLock::file_name, "");
       },
       DirectoryLock::Outcome::held},
      {"a second hard link",
       [](const fs::path& directory, const fs::path& elsewhere) {
         testing::put_file(elsewhere / "other", "");
         fs::create_hard_link(elsewhere / "other", directory / DirectoryLock::file_name);
       },
       DirectoryLock::Outcome::unavailable},
      {"a symbolic link",
       [](const fs::path& directory, const fs::path& elsewhere) {
         testing::put_file(elsewhere / "other", "");
         fs::create_symlink(elsewhere / "other", directory / DirectoryLock::file_name);
       },
       DirectoryLock::Outcome::unavailable},
  };
  for (const Row& row : rows) {
    testing::ScratchDirectory scratch;
    const fs::path directory = scratch.path() / "board";
    const fs::path elsewhere = scratch.path() / "elsewhere";
    fs::create_directories(directory);
    fs::create_directories(elsewhere);
    row.make(directory, elsewhere);
    int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    struct stat status {};
    ASSERT_EQ(::fstat(descriptor, &status), 0);
    DirectoryLock lock;
    EXPECT_EQ(lock.take(descriptor, status, ::geteuid(), 0), row.outcome) << row.what;
    EXPECT_EQ(lock.held(), row.outcome == DirectoryLock::Outcome::held) << row.what;
    lock.release();
    ::close(descriptor);
  }
}

}  // namespace
}  // namespace tarnivello::platform
