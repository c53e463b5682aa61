/*
 * Runs the text writer against the real POSIX file system in a scratch directory. Most tests go
 * through failure_writing, which opens, writes and closes one file and gives the failure number,
 * and then compare the bytes on disk. A count of 1 from names_beside_the_lock means that the
 * target stands alone, with no partly written file left next to it.
 */
#include "services/text_writer.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/posix/posix_file_system.hpp"
#include "platform/posix/process_settings.hpp"
#include "testing/scratch_disk.hpp"
#include "testing/service_fixtures.hpp"

// The writer on this machine's file system: names, old content, devices,
// size limits, permissions and locks as the host reports them.
namespace tarnivello {
namespace {


namespace fs = std::filesystem;

// The names in a directory, but for the lock file that a run leaves there.
long names_beside_the_lock(const fs::path& directory) {
  long count = 0;
  for (const auto& entry : fs::directory_iterator(directory)) {
    if (entry.path().filename() != platform::DirectoryLock::file_name) ++count;
  }
  return count;
}
using platform::HostError;
using platform::OpenMode;
using platform::PosixFileSystem;
using testing::failure_of;
using testing::file_bytes;
using testing::put_file;

using ServicesOnDisk = testing::ServicesOn<PosixFileSystem>;

// Each call of failure_writing builds its own services, so two writes in one test share only what
// is on the disk. close_all belongs inside the guarded call, because a failure may show only when
// the file is closed.
class TextWriterOnDisk : public ::testing::Test {
 protected:
  // Writes the item as one line into the named file and closes it; gives
  // the failure raised on the way, 0 for none.
  int failure_writing(const fs::path& name, const std::string& item) {
    ServicesOnDisk services(50);
    return failure_of([&] {
      services.writer.open_output(name.string(), 2);
      services.writer.write_line(2, item);
      services.writer.close_all();
    });
  }

  testing::ScratchDirectory scratch;
  // Refers into scratch, which must stay declared before it so as to be initialised first.
  const fs::path& root = scratch.path();
};

TEST_F(TextWriterOnDisk, CreatesUpperCaseNamesAndReplacesOldContent) {
  EXPECT_EQ(failure_writing(root / "quote.ans", "new"), 0);
  EXPECT_TRUE(fs::exists(root / "QUOTE.ANS"));
  EXPECT_FALSE(fs::exists(root / "quote.ans"));
  EXPECT_EQ(file_bytes(root / "QUOTE.ANS"), "new\r\n");

  // The new content is shorter than the old, 598 bytes and a line end making 600 against 1000, so
  // a leftover tail of the old file would show.
  put_file(root / "QUOTE.ANS", std::string(1000, 'o'));
  EXPECT_EQ(failure_writing(root / "QUOTE.ANS", std::string(598, 'n')), 0);
  EXPECT_EQ(file_bytes(root / "QUOTE.ANS"), std::string(598, 'n') + "\r\n");
  EXPECT_EQ(names_beside_the_lock(root), 1);
}

TEST_F(TextWriterOnDisk, FilesOpenWhenTheRunIsDroppedKeepTheirOldContent) {
  put_file(root / "QUOTE.ANS", "old ansi");
  ServicesOnDisk services(50);
  EXPECT_EQ(failure_of([&] {
              services.writer.open_output((root / "QUOTE.ANS").string(), 2);
              services.writer.open_output((root / "QUOTE.ASC").string(), 3);
              services.writer.write_line(2, std::string(2000, 'a'));
              services.writer.write_line(3, std::string(2000, 'p'));
              services.writer.drop_all();
            }),
            0);
  EXPECT_EQ(file_bytes(root / "QUOTE.ANS"), "old ansi");
  // The count also covers QUOTE.ASC: it had no old content, so once dropped it must not exist at
  // all.
  EXPECT_EQ(names_beside_the_lock(root), 1);
}

TEST_F(TextWriterOnDisk, ADirectoryIsNoOutputFile) {
  fs::create_directory(root / "QUOTE.ANS");
  EXPECT_EQ(failure_writing(root / "QUOTE.ANS", "x"), 75);
}

TEST_F(TextWriterOnDisk, ACharacterDeviceTakesEveryByte) {
  EXPECT_EQ(failure_writing("/dev/null", "\x1A"), 0);
}

TEST_F(TextWriterOnDisk, AFileSizeLimitIsADiskFullThatKeepsTheOldFile) {
  // If SIGCHLD were ignored, the system would reap the child by itself and waitpid would fail.
  testing::DefaultSignalActions defaults{SIGCHLD};
  const fs::path target = root / "QUOTE.ANS";
  put_file(target, "old");
  // Empties the stdio buffers before the fork, so that the child holds no copy of pending output
  // to write a second time.
  std::fflush(nullptr);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Set in the child alone, since a lowered hard limit could not simply be raised again for the
    // tests that follow.
    rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    platform::ProcessSettings process;  // a file-size limit makes writes short
    ServicesOnDisk services(50);
    ::_exit(failure_of([&] {
      services.writer.open_output(target.string(), 2);
      // 20 pieces of 100 bytes make 2000, twice the limit, so the file cannot be completed.
      for (int i = 0; i < 20; ++i) {
        services.writer.write_text(2, std::string(100, static_cast<char>('a' + i)));
      }
      services.writer.close_all();
    }));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // SIGXFSZ at its default action would have killed the child. A normal exit shows that the writer
  // met an error it could report, and the exit status carries its failure number.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 61);
  EXPECT_EQ(file_bytes(target), "old");
  EXPECT_EQ(names_beside_the_lock(root), 1);
}

TEST_F(TextWriterOnDisk, AReadOnlyDirectoryOrFileIsAnAccessError) {
  testing::give_to_unprivileged(root);  // its own; what it holds is root's
  fs::create_directory(root / "RO");
  put_file(root / "READONLY.ANS", "kept");
  fs::permissions(root / "READONLY.ANS", fs::perms::owner_read | fs::perms::others_read);
  // Others may enter and list RO but not create a name in it.
  fs::permissions(root / "RO", fs::perms::owner_all | fs::perms::others_read |
                                   fs::perms::others_exec);
  for (const fs::path& name : {root / "RO" / "QUOTE.ANS", root / "READONLY.ANS"}) {
    SCOPED_TRACE(name.string());
    // Tried as an unprivileged user because root is not held back by permission bits. That user
    // owns the directory around READONLY.ANS and could replace the name there, so the refusal has
    // to come from the file's own permissions.
    EXPECT_EQ(testing::status_as_unprivileged([&] { return failure_writing(name, "x"); }), 75);
  }
  EXPECT_EQ(file_bytes(root / "READONLY.ANS"), "kept");
  EXPECT_FALSE(fs::exists(root / "RO" / "QUOTE.ANS"));
}

TEST_F(TextWriterOnDisk, AFileThatAnotherWriterHoldsIsRefusedAndKept) {
  put_file(root / "QUOTE.ANS", "old");
  PosixFileSystem holder(50);
  platform::Handle writing = -1;
  // A second file system object keeps the file open for writing until the checks are done; closing
  // it earlier would leave nothing to refuse. The number expected is 70, apart from the 75 of an
  // access error.
  ASSERT_EQ(holder.open(scratch.at({"QUOTE.ANS"}), OpenMode::write, writing), HostError::none);
  EXPECT_EQ(failure_writing(root / "QUOTE.ANS", "x"), 70);
  EXPECT_EQ(file_bytes(root / "QUOTE.ANS"), "old");
  EXPECT_EQ(holder.close(writing), HostError::none);
}

}  // namespace
}  // namespace tarnivello
