/*
 * Checks the reader and writer of kept files against real files in scratch directories, each
 * reached through an open directory descriptor as the functions require. The first test runs a
 * table of things that may stand at the name and compares whether the reader accepts them. The
 * other two call the writer where a link or a directory already stands there, then look at the
 * name, at what was there before and at the directory's listing. Modes are set or checked
 * explicitly, so the umask of the test run does not decide a result.
 */
#include "platform/posix/kept_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/descriptor.hpp"
#include "testing/scratch_disk.hpp"

namespace tarnivello::platform {
namespace {

namespace fs = std::filesystem;

constexpr char name[] = ".kept";

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Only a regular file of the process's own user, of one link, that no one
// else may write and that is small enough is read; anything else is no
// kept file, and nothing at the name is ever waited on or followed.
TEST(KeptFile, ReadsOnlyAFileNobodyElseCouldHaveWritten) {
  struct Row {
    const char* what;
    // Puts the row's object at the name in the first directory; the second holds whatever a link
    // needs as its other end. The lambdas capture nothing, which lets them convert to this plain
    // function pointer.
    void (*make)(const fs::path& directory, const fs::path& elsewhere);
    bool read;
  };
  const Row rows[] = {
      {"a file of its own", [](const fs::path& d, const fs::path&) {
         testing::put_file(d / name, "marks");
         ::chmod((d / name).c_str(), 0600);
       }, true},
      {"readable by others, written by none", [](const fs::path& d, const fs::path&) {
         testing::put_file(d / name, "marks");
         ::chmod((d / name).c_str(), 0644);
       }, true},
      {"nothing", [](const fs::path&, const fs::path&) {}, false},
      {"group-writable", [](const fs::path& d, const fs::path&) {
         testing::put_file(d / name, "marks");
         ::chmod((d / name).c_str(), 0620);
       }, false},
      {"writable by others", [](const fs::path& d, const fs::path&) {
         testing::put_file(d / name, "marks");
         ::chmod((d / name).c_str(), 0602);
       }, false},
      {"a symbolic link to a good one", [](const fs::path& d, const fs::path& e) {
         testing::put_file(e / "other", "marks");
         ::chmod((e / "other").c_str(), 0600);
         // The target would pass every check by itself, so this row fails if the reader follows
         // the link.
         fs::create_symlink(e / "other", d / name);
       }, false},
      {"a second hard link", [](const fs::path& d, const fs::path& e) {
         testing::put_file(e / "other", "marks");
         ::chmod((e / "other").c_str(), 0600);
         // Type, owner, mode and size are all acceptable here; the link count of 2 alone rules the
         // file out.
         fs::create_hard_link(e / "other", d / name);
       }, false},
      {"a FIFO, which must not hold the run up", [](const fs::path& d, const fs::path&) {
         ::mkfifo((d / name).c_str(), 0600);
       }, false},
      {"a directory", [](const fs::path& d, const fs::path&) {
         // A directory can be opened for reading, so it is the file type check that refuses it,
         // not the open.
         fs::create_directory(d / name);
       }, false},
      {"too large", [](const fs::path& d, const fs::path&) {
         // One byte over the default limit, with everything else in order, so that only the size
         // can refuse it.
         testing::put_file(d / name, std::string(FileSystem::most_kept + 1, 'x'));
         ::chmod((d / name).c_str(), 0600);
       }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Fresh directories for each row, so nothing made for one row stands at the name in the next.
    testing::ScratchDirectory scratch, elsewhere;
    row.make(scratch.path(), elsewhere.path());
    Descriptor directory(::open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(directory);
    const auto kept = read_kept_file(directory.get(), name);
    EXPECT_EQ(kept.has_value(), row.read);
    if (kept) {
      EXPECT_EQ(kept->bytes, bytes_of("marks"));
      // Nothing writes the file between the read and this status, so both parts of the
      // modification time must agree exactly.
      struct stat info {};
      ASSERT_EQ(::stat((scratch.path() / name).c_str(), &info), 0);
      EXPECT_EQ(kept->modified_seconds, info.st_mtim.tv_sec);
      EXPECT_EQ(kept->modified_nanoseconds, info.st_mtim.tv_nsec);
    }
  }
}

// A kept file takes the name's place whole, mode 0600: a link at the name
// is replaced, and what it named is left as it was; no temporary name is
// left behind.
TEST(KeptFile, WritesByRenameNeverThroughALink) {
  testing::ScratchDirectory scratch, elsewhere;
  testing::put_file(elsewhere.path() / "target", "theirs");
  fs::create_symlink(elsewhere.path() / "target", scratch.path() / name);
  Descriptor directory(::open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(directory);
  // With no umask, a mode wider than 0600 asked for by the writer would show in the permissions
  // below. The old mask is put back before the assertion, which would leave the test early on
  // failure.
  const mode_t mask = ::umask(0);
  const bool written = write_kept_file(directory.get(), name, bytes_of("new marks"));
  ::umask(mask);
  ASSERT_TRUE(written);
  EXPECT_EQ(testing::file_bytes(elsewhere.path() / "target"), "theirs");
  EXPECT_FALSE(fs::is_symlink(scratch.path() / name));
  EXPECT_EQ(testing::file_bytes(scratch.path() / name), "new marks");
  EXPECT_EQ(fs::status(scratch.path() / name).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  // The writer's result must meet the reader's own conditions: the rename leaves a regular file
  // with one link, owned by this user.
  const auto kept = read_kept_file(directory.get(), name);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->bytes, bytes_of("new marks"));
  // The iterator also lists names that begin with a dot, so a leftover temporary file would appear
  // beside the kept one.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(scratch.path())) {
    names.push_back(entry.path().filename());
  }
  EXPECT_EQ(names, std::vector<std::string>{name});
}

// A rename that fails (a directory stands at the name) leaves the name as
// it was and no temporary name behind.
TEST(KeptFile, TroubleLeavesTheNameAsItWas) {
  testing::ScratchDirectory scratch;
  fs::create_directory(scratch.path() / name);
  // The file inside gives the test something to find unchanged after the failed write.
  testing::put_file(scratch.path() / name / "inside", "theirs");
  Descriptor directory(::open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(directory);
  // The temporary file is written in full here, and only the last step, renaming a file over a
  // directory, fails. This exercises the removal that follows a failed rename.
  EXPECT_FALSE(write_kept_file(directory.get(), name, bytes_of("new")));
  EXPECT_EQ(testing::file_bytes(scratch.path() / name / "inside"), "theirs");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(scratch.path())) {
    names.push_back(entry.path().filename());
  }
  EXPECT_EQ(names, std::vector<std::string>{name});
}

}  // namespace
}  // namespace tarnivello::platform
