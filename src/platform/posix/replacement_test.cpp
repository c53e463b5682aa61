#include "platform/posix/replacement.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/posix_file_system.hpp"
#include "platform/posix/process_settings.hpp"
#include "testing/scratch_disk.hpp"

namespace tarnivello::platform {
namespace {

namespace fs = std::filesystem;
using testing::file_bytes;
using testing::put_file;

HostError write_bytes(FileSystem& files, Handle handle, const std::string& bytes) {
  std::size_t stored = 0;
  return files.write(handle, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                     stored);
}

std::vector<std::string> temporary_names(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with(temporary_prefix)) names.push_back(name);
  }
  return names;
}

TEST(TemporaryNames, OnlyTheExactShapeIsATemporaryName) {
  struct Case {
    const char* name;
    bool temporary;
  };
  const Case cases[] = {
      {".tarnivello-QUOTE.ANS-1234-1", true},
      {".tarnivello-quote.asc-1-27", true},
      {".tarnivello-TN.CFG-99-3", true},
      {".tarnivello-a-b-12-4", true},  // a name with "-" of its own
      {".tarnivello-notes", false},
      {".tarnivello-x", false},
      {".tarnivello-QUOTE.ANS-12", false},
      {".tarnivello--12-4", false},
      {".tarnivello-QUOTE.ANS-012-4", false},
      {".tarnivello-QUOTE.ANS-12-4x", false},
      {".tarnivello-QUOTE.ANS--4", false},
      {".tarnivello.lock", false},
      {"QUOTE.ANS.tarnivello-12-4", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_temporary_name(c.name), c.temporary) << c.name;
}

// A named replacement is made with O_EXCL|O_NOFOLLOW: whatever stands at
// the temporary name it tries first (a link to another file, a file of
// someone else's) is never opened, let alone written through or renamed
// into place; the replacement takes the next name.
TEST(Replacement, WhatIsPlantedAtATemporaryNameIsNeverWritten) {
  testing::ScratchDirectory scratch;
  const fs::path& root = scratch.path();
  put_file(root / "QUOTE.ANS", "old");
  put_file(root / "VICTIM", "victim");
  put_file(root / "QUOTE.ASC", "old");
  const std::string pid = std::to_string(::getpid());
  const fs::path link = root / (std::string(temporary_prefix) + "QUOTE.ANS-" + pid + "-1");
  const fs::path planted = root / (std::string(temporary_prefix) + "QUOTE.ASC-" + pid + "-2");
  fs::create_symlink(root / "VICTIM", link);
  // Another user's file (the run's own would be a leftover, removed).
  put_file(planted, "planted");
  const bool superuser = ::geteuid() == 0;
  if (superuser) {
    ASSERT_EQ(::chown(planted.c_str(), 4242, 4242), 0);
  }
  struct stat planted_before {};
  ASSERT_EQ(::stat(planted.c_str(), &planted_before), 0);

  PosixFileSystem files(50, PosixFileSystem::Replacements::named);
  Handle ansi = -1, plain = -1;
  ASSERT_EQ(files.open(scratch.at({"QUOTE.ANS"}), OpenMode::write, ansi), HostError::none);
  ASSERT_EQ(files.open(scratch.at({"QUOTE.ASC"}), OpenMode::write, plain), HostError::none);
  EXPECT_EQ(write_bytes(files, ansi, "new ansi"), HostError::none);
  EXPECT_EQ(write_bytes(files, plain, "new plain"), HostError::none);
  EXPECT_EQ(files.commit(ansi), HostError::none);
  EXPECT_EQ(files.commit(plain), HostError::none);

  EXPECT_EQ(file_bytes(root / "VICTIM"), "victim");
  EXPECT_TRUE(fs::is_symlink(link));
  if (superuser) {
    EXPECT_EQ(file_bytes(planted), "planted");
    struct stat screen {};
    ASSERT_EQ(::stat((root / "QUOTE.ASC").c_str(), &screen), 0);
    EXPECT_NE(screen.st_ino, planted_before.st_ino);
  }
  EXPECT_EQ(file_bytes(root / "QUOTE.ANS"), "new ansi");
  EXPECT_EQ(file_bytes(root / "QUOTE.ASC"), "new plain");
}

// The commits of a set keep what stood at each name until the set is
// settled: undone, every name holds what it held before, a name that was
// free is free again, and nothing is left about.
TEST(Replacement, ASetOfCommitsIsUndoneOrSettledWhole) {
  for (bool undo : {true, false}) {
    SCOPED_TRACE(undo ? "undone" : "settled");
    for (auto way : {PosixFileSystem::Replacements::unnamed_where_possible,
                     PosixFileSystem::Replacements::named}) {
      testing::ScratchDirectory scratch;
      const fs::path& root = scratch.path();
      put_file(root / "QUOTE.ANS", "old ansi");
      fs::create_symlink(root / "ELSEWHERE", root / "QUOTE.ASC");
      PosixFileSystem files(50, way);
      Handle ansi = -1, plain = -1, fresh = -1;
      ASSERT_EQ(files.open(scratch.at({"QUOTE.ANS"}), OpenMode::write, ansi), HostError::none);
      ASSERT_EQ(files.open(scratch.at({"QUOTE.ASC"}), OpenMode::write, plain), HostError::none);
      ASSERT_EQ(files.create(scratch.at({"NEW.TXT"}), fresh), HostError::none);
      for (Handle handle : {ansi, plain, fresh}) {
        EXPECT_EQ(write_bytes(files, handle, "new"), HostError::none);
      }
      files.begin_commits();
      for (Handle handle : {ansi, plain, fresh}) EXPECT_EQ(files.commit(handle), HostError::none);
      EXPECT_EQ(file_bytes(root / "QUOTE.ANS"), "new");
      EXPECT_EQ(file_bytes(root / "NEW.TXT"), "new");
      if (undo) {
        EXPECT_EQ(files.undo_commits(), HostError::none);
        EXPECT_EQ(file_bytes(root / "QUOTE.ANS"), "old ansi");
        EXPECT_TRUE(fs::is_symlink(root / "QUOTE.ASC"));
        EXPECT_FALSE(fs::exists(root / "NEW.TXT"));
      } else {
        files.settle_commits();
        EXPECT_EQ(file_bytes(root / "QUOTE.ASC"), "new");
        EXPECT_FALSE(fs::is_symlink(root / "QUOTE.ASC"));
      }
      EXPECT_TRUE(temporary_names(root).empty());
      EXPECT_TRUE(files.take_warnings().empty());
      // The lock is let go: another file system replaces at once.
      PosixFileSystem other(0);
      Handle next = -1;
      EXPECT_EQ(other.open(scratch.at({"QUOTE.ANS"}), OpenMode::write, next), HostError::none);
      EXPECT_EQ(other.close(next), HostError::none);
    }
  }
}

// A stream that takes no byte for the whole wait is a device that is not
// ready: the write gives up, whatever it stored, instead of hanging.
TEST(Replacement, AStreamThatTakesNothingTimesOut) {
  testing::ScratchDirectory scratch;
  const fs::path fifo = scratch.path() / "QUOTE.ANS";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // opened, never read
  ASSERT_GE(reader, 0);
  ProcessSettings process;
  PosixFileSystem files(50, PosixFileSystem::Replacements::unnamed_where_possible, 100);
  Handle handle = -1;
  ASSERT_EQ(files.open(scratch.at({"QUOTE.ANS"}), OpenMode::write, handle), HostError::none);
  EXPECT_TRUE(files.is_stream(handle));
  auto start = std::chrono::steady_clock::now();
  HostError error = HostError::none;
  for (int round = 0; round < 1000 && error == HostError::none; ++round) {
    error = write_bytes(files, handle, std::string(4096, 'q'));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(error, HostError::not_ready);
  EXPECT_EQ(files.last_cause().path, fifo.string());
  EXPECT_EQ(files.last_cause().reason, "took no byte for 100 ms");
  EXPECT_EQ(files.close(handle), HostError::none);
  ::close(reader);
}

// A block device at the name is refused before it is opened; a device
// number that no driver has keeps even a faulty check from writing.
TEST(Replacement, ABlockDeviceAtTheNameIsRefused) {
  testing::ScratchDirectory scratch;
  const fs::path node = scratch.path() / "QUOTE.ANS";
  if (::mknod(node.c_str(), S_IFBLK | 0600, ::makedev(240, 250)) != 0) {
    GTEST_SKIP() << "no device node can be made here (needs root)";
  }
  PosixFileSystem files(50);
  Handle handle = -1;
  EXPECT_EQ(files.open(scratch.at({"QUOTE.ANS"}), OpenMode::write, handle),
            HostError::access_denied);
  EXPECT_EQ(files.last_cause().path, node.string());
  EXPECT_NE(files.last_cause().reason.find("block device"), std::string::npos);
  EXPECT_TRUE(fs::is_block_file(node));
}

}  // namespace
}  // namespace tarnivello::platform
