/*
 * Runs PosixFileSystem against real files in a scratch directory. A test lays out files and links
 * with std::filesystem, names them through the fixture's at(), acts on them through handles, then
 * checks the HostError and often the bytes on disk. Lookup in any letter case comes first, since
 * the later tests go through it; reading, locking, devices and permissions follow. Handles come
 * from open or create and are given back with close.
 */
#include "platform/posix_file_system.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/test_support.hpp"

namespace tarnivello::platform {
namespace {

namespace fs = std::filesystem;
using testing::file_bytes;
using testing::put_file;

// gtest builds a new fixture object for each test, so no test starts with another's scratch
// directory or file system object.
class PosixFileSystemTest : public ::testing::Test {
 protected:
  HostPath at(const std::vector<std::string>& names) const { return scratch.at(names); }

  testing::ScratchDirectory scratch;
  // Bound to what scratch gives, so scratch must stay declared above it: members are initialised
  // in order of declaration.
  const fs::path& root = scratch.path();
  // Declared last and so destroyed first, before the scratch directory goes.
  PosixFileSystem files{50};
};

TEST_F(PosixFileSystemTest, ComponentsMatchInAnyLetterCaseExactSpellingFirst) {
  fs::create_directory(root / "Sub");
  put_file(root / "Sub" / "Quote.Ans", "q");
  // These two names differ only in letter case, so the host directory must tell cases apart for
  // both files to exist.
  put_file(root / "Sub" / "abc", "lower");
  put_file(root / "Sub" / "ABC", "upper");
  fs::create_directory_symlink(root / "Sub", root / "Link");
  // The target is never made. Asking for "dangling" would give the same path if the link were
  // taken for a missing file; only "DANGLING" shows that the directory entry itself was matched.
  fs::create_symlink(root / "nowhere", root / "Sub" / "dangling");
  struct Case {
    std::vector<std::string> names;
    fs::path expected;
  };
  // "Abc" matches neither file exactly; 'A' is 65 and 'a' is 97, so "ABC" sorts below "abc" and is
  // chosen.
  const Case cases[] = {
      {{"SUB", "QUOTE.ANS"}, root / "Sub" / "Quote.Ans"},
      {{"sub", "", "quote.ans"}, root / "Sub" / "Quote.Ans"},  // doubled separator
      {{"Sub", "abc"}, root / "Sub" / "abc"},
      {{"Sub", "ABC"}, root / "Sub" / "ABC"},
      {{"Sub", "Abc"}, root / "Sub" / "ABC"},  // the lowest spelling in byte order
      {{"SUB", "New.Txt"}, root / "Sub" / "New.Txt"},  // a missing file keeps its name
      {{"Link", "quote.ans"}, root / "Link" / "Quote.Ans"},  // through a link
      {{"Sub", "dangling"}, root / "Sub" / "dangling"},      // a link to nothing
      {{"sub", "DANGLING"}, root / "Sub" / "dangling"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.string());
    std::string resolved;
    EXPECT_EQ(resolve_host_path(at(c.names), resolved), HostError::none);
    // Compared as text, so the path through the link must keep "Link" and not turn into "Sub".
    EXPECT_EQ(resolved, c.expected.string());
  }
}

TEST_F(PosixFileSystemTest, AMissingOrFileDirectoryIsPathNotFound) {
  put_file(root / "plain", "x");
  // The first directory does not exist; the second name is there but is a plain file, which cannot
  // hold X.ANS. Both give the same error, unlike a missing last name.
  const std::vector<std::string> paths[] = {{"NOWHERE", "X.ANS"}, {"plain", "X.ANS"}};
  for (const auto& names : paths) {
    SCOPED_TRACE(names.front());
    std::string resolved;
    EXPECT_EQ(resolve_host_path(at(names), resolved), HostError::path_not_found);
    Handle handle = -1;
    EXPECT_EQ(files.open(at(names), OpenMode::write, handle), HostError::path_not_found);
    EXPECT_EQ(files.create(at(names), handle), HostError::path_not_found);
  }
  // A missing last name alone is no error for resolve_host_path, so the changed drive is what
  // brings no_such_unit.
  HostPath other_drive = at({"X"});
  other_drive.drive = 'D';
  std::string resolved;
  EXPECT_EQ(resolve_host_path(other_drive, resolved), HostError::no_such_unit);
}

TEST_F(PosixFileSystemTest, ADirectoryCannotBeOpenedAsAFile) {
  fs::create_directory(root / "QUOTE.ANS");
  // Both modes are tried because POSIX open() refuses a directory only for writing; opened for
  // reading it would succeed, so that case needs a check of its own.
  for (OpenMode mode : {OpenMode::read, OpenMode::write}) {
    Handle handle = -1;
    EXPECT_EQ(files.open(at({"quote.ans"}), mode, handle), HostError::access_denied);
  }
}

TEST_F(PosixFileSystemTest, OpensCreatesAndReportsMissingFiles) {
  Handle handle = -1;
  // Opening for writing does not make the file; only create does.
  EXPECT_EQ(files.open(at({"NEW.TXT"}), OpenMode::write, handle), HostError::file_not_found);
  ASSERT_EQ(files.create(at({"NEW.TXT"}), handle), HostError::none);
  std::size_t stored = 0;
  EXPECT_EQ(files.write(handle, reinterpret_cast<const std::uint8_t*>("abc"), 3, stored),
            HostError::none);
  EXPECT_EQ(stored, 3u);
  EXPECT_EQ(files.close(handle), HostError::none);
  EXPECT_EQ(file_bytes(root / "NEW.TXT"), "abc");
  EXPECT_EQ(files.close(handle), HostError::io_error);  // not ours any more

  // Opening for writing keeps the content; only truncate cuts it.
  ASSERT_EQ(files.open(at({"new.txt"}), OpenMode::write, handle), HostError::none);
  // Read while the handle is still open, so a cut made by open would show here, before truncate is
  // called.
  EXPECT_EQ(file_bytes(root / "NEW.TXT"), "abc");
  // Nothing was read or written since the open, so all three bytes go.
  EXPECT_EQ(files.truncate(handle), HostError::none);
  EXPECT_EQ(files.close(handle), HostError::none);
  EXPECT_EQ(file_bytes(root / "NEW.TXT"), "");
}

TEST_F(PosixFileSystemTest, ReadAheadDeliversTheFileAsDirectReadsWould) {
  std::string content;
  // 251 is prime and does not divide 7919, so the pattern repeats only every 251 bytes. That is no
  // divisor of 512: a block delivered twice or out of place would not match. The largest product,
  // 199,999 * 7919, still fits a 32-bit int.
  for (int i = 0; i < 200'000; ++i) content += static_cast<char>((i * 7919) % 251);
  put_file(root / "BIG.BIN", content);
  Handle handle = -1;
  ASSERT_EQ(files.open(at({"BIG.BIN"}), OpenMode::read, handle), HostError::none);
  std::string seen;
  std::vector<std::size_t> sizes;
  std::uint8_t block[512];
  for (;;) {
    std::size_t delivered = 0;
    ASSERT_EQ(files.read(handle, block, sizeof block, delivered), HostError::none);
    // End of file is no error: it is a read that delivers 0 bytes.
    if (delivered == 0) break;
    sizes.push_back(delivered);
    seen.append(reinterpret_cast<const char*>(block), delivered);
  }
  EXPECT_EQ(seen, content);
  // 390 full blocks make 199,680 bytes; the remaining 320 come as the 391st read, so no read
  // before the last may come up short.
  EXPECT_EQ(sizes.size(), 391u);
  EXPECT_EQ(sizes.back(), 200'000u % 512u);
  EXPECT_EQ(files.close(handle), HostError::none);
}

// Readers ask for the host's large blocks, which go straight into their
// buffer; smaller requests in between are served from the read-ahead, so
// the bytes come in order whatever the mix.
TEST_F(PosixFileSystemTest, DiskFilesAreReadInLargeBlocks) {
  std::string content;
  // The counter is long because 599,999 * 7919 is about 4.75 billion, more than a 32-bit int
  // holds.
  for (long i = 0; i < 600'000; ++i) content += static_cast<char>((i * 7919) % 251);
  put_file(root / "BIG.BIN", content);
  // A 0 stands for the handle's own block size. {512, 0, 100, 0} asks for 512 bytes, a block, 100
  // bytes, a block, then starts over.
  const std::vector<std::vector<std::size_t>> request_mixes = {{0}, {512, 0}, {512, 0, 100, 0}};
  for (const auto& mix : request_mixes) {
    Handle handle = -1;
    ASSERT_EQ(files.open(at({"BIG.BIN"}), OpenMode::read, handle), HostError::none);
    const std::size_t block = files.read_block_size(handle);
    EXPECT_GE(block, 64u * 1024);
    // One block is enough for the small requests too, as a block is expected to be at least 65,536
    // bytes.
    std::vector<std::uint8_t> buffer(block);
    std::string seen;
    for (std::size_t i = 0;; ++i) {
      std::size_t size = mix[i % mix.size()] == 0 ? block : mix[i % mix.size()];
      std::size_t delivered = 0;
      ASSERT_EQ(files.read(handle, buffer.data(), size, delivered), HostError::none);
      if (delivered == 0) break;
      // Only the joined bytes are compared, not the size of each delivery.
      seen.append(reinterpret_cast<const char*>(buffer.data()), delivered);
    }
    EXPECT_EQ(seen, content);
    EXPECT_EQ(files.close(handle), HostError::none);
  }
  Handle writing = -1;
  ASSERT_EQ(files.open(at({"BIG.BIN"}), OpenMode::write, writing), HostError::none);
  // The same disk file, opened for writing, reports 512 and not the large block.
  EXPECT_EQ(files.read_block_size(writing), 512u);
  EXPECT_EQ(files.close(writing), HostError::none);
}

TEST_F(PosixFileSystemTest, CharacterDevicesAreToldFromFiles) {
  put_file(root / "FILE", "");
  Handle file = -1, device = -1;
  ASSERT_EQ(files.open(at({"FILE"}), OpenMode::write, file), HostError::none);
  // Built by hand, since at() starts in the scratch directory and this path must start at the
  // host's root: /dev/null.
  HostPath null_device{'C', {"dev", "null"}};
  ASSERT_EQ(files.open(null_device, OpenMode::write, device), HostError::none);
  EXPECT_FALSE(files.is_character_device(file));
  EXPECT_TRUE(files.is_character_device(device));
  // The null device is a character device but no terminal; asking for raw mode must still succeed.
  EXPECT_EQ(files.set_raw(device), HostError::none);
  files.close(file);
  files.close(device);
}

TEST_F(PosixFileSystemTest, TheCurrentDirectoryIsThatOfTheProcess) {
  auto components = files.current_directory('C');
  ASSERT_TRUE(components.has_value());
  // The components come without the root, so the path is built up from "/"; with no components it
  // would stay "/".
  fs::path rebuilt = "/";
  for (const auto& part : *components) rebuilt /= part;
  EXPECT_EQ(rebuilt, fs::current_path());
  EXPECT_FALSE(files.current_directory('D').has_value());
}

TEST_F(PosixFileSystemTest, AReadOnlyDirectoryRefusesNewFiles) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  fs::create_directory(root / "RO");
  // Without the write bit no entry can be added, while the execute bit still lets names inside be
  // looked up. The refusal thus comes from creating, not from finding the directory.
  fs::permissions(root / "RO", fs::perms::owner_read | fs::perms::owner_exec);
  Handle handle = -1;
  EXPECT_EQ(files.create(at({"RO", "X"}), handle), HostError::access_denied);
}

TEST_F(PosixFileSystemTest, AFileOpenForWritingIsLockedUntilClosed) {
  put_file(root / "QUOTE.ANS", "old");
  // A second instance in the same process must be locked out too. Record locks set with fcntl
  // would not do that by themselves, as they belong to the process as a whole.
  PosixFileSystem other(20);
  Handle writing = -1, reading = -1, second = -1;
  ASSERT_EQ(files.open(at({"QUOTE.ANS"}), OpenMode::write, writing), HostError::none);
  EXPECT_EQ(other.open(at({"QUOTE.ANS"}), OpenMode::write, second), HostError::sharing_violation);
  EXPECT_EQ(other.open(at({"QUOTE.ANS"}), OpenMode::read, second), HostError::sharing_violation);
  // The refused open for writing must not have cut the content.
  EXPECT_EQ(file_bytes(root / "QUOTE.ANS"), "old");
  ASSERT_EQ(files.close(writing), HostError::none);

  // Readers share; a writer waits for them.
  ASSERT_EQ(files.open(at({"QUOTE.ANS"}), OpenMode::read, reading), HostError::none);
  ASSERT_EQ(other.open(at({"QUOTE.ANS"}), OpenMode::read, second), HostError::none);
  EXPECT_EQ(other.close(second), HostError::none);
  // One reader left is enough, and the writer is refused at once, not held until the reader
  // closes.
  EXPECT_EQ(other.open(at({"QUOTE.ANS"}), OpenMode::write, second), HostError::sharing_violation);
  EXPECT_EQ(files.close(reading), HostError::none);
  ASSERT_EQ(other.open(at({"QUOTE.ANS"}), OpenMode::write, second), HostError::none);
  EXPECT_EQ(other.close(second), HostError::none);
}

}  // namespace
}  // namespace tarnivello::platform
