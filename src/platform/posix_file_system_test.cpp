#include "platform/posix_file_system.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/fakes/fake_terminal.hpp"
#include "platform/process_settings.hpp"
#include "services/console.hpp"
#include "services/failure.hpp"
#include "services/text_writer.hpp"

namespace tarnivello::platform {
namespace {

namespace fs = std::filesystem;

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void put_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class PosixFileSystemTest : public ::testing::Test {
 protected:
  PosixFileSystemTest() {
    std::string pattern = (fs::temp_directory_path() / "tnwXXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary directory");
    root = pattern;
  }
  ~PosixFileSystemTest() override {
    std::error_code ignored;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root, ignored);
  }

  // The host path of names below the temporary directory.
  HostPath at(const std::vector<std::string>& names) const {
    HostPath path;
    for (const auto& part : root) {
      if (part != "/") path.components.push_back(part.string());
    }
    path.components.insert(path.components.end(), names.begin(), names.end());
    return path;
  }

  int writer_failure(const std::string& name, const std::string& item) {
    PosixFileSystem host(50);
    ChannelTable channels(host);
    FakeTerminal terminal;
    Console console(terminal);
    TextWriter writer(channels, console);
    try {
      writer.open_output(name, 2);
      writer.write_line(2, item);
      writer.close_all();
    } catch (const Failure& failure) {
      return failure.number();
    }
    return 0;
  }

  fs::path root;
  PosixFileSystem files{50};
};

TEST_F(PosixFileSystemTest, ComponentsMatchInAnyLetterCaseExactSpellingFirst) {
  fs::create_directory(root / "Sub");
  put_file(root / "Sub" / "Quote.Ans", "q");
  put_file(root / "Sub" / "abc", "lower");
  put_file(root / "Sub" / "ABC", "upper");
  struct Case {
    std::vector<std::string> names;
    fs::path expected;
  };
  const Case cases[] = {
      {{"SUB", "QUOTE.ANS"}, root / "Sub" / "Quote.Ans"},
      {{"sub", "", "quote.ans"}, root / "Sub" / "Quote.Ans"},  // doubled separator
      {{"Sub", "abc"}, root / "Sub" / "abc"},
      {{"Sub", "ABC"}, root / "Sub" / "ABC"},
      {{"Sub", "Abc"}, root / "Sub" / "ABC"},  // the lowest spelling in byte order
      {{"SUB", "New.Txt"}, root / "Sub" / "New.Txt"},  // a missing file keeps its name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.string());
    std::string resolved;
    EXPECT_EQ(resolve_host_path(at(c.names), resolved), HostError::none);
    EXPECT_EQ(resolved, c.expected.string());
  }
}

TEST_F(PosixFileSystemTest, AMissingOrFileDirectoryIsPathNotFound) {
  put_file(root / "plain", "x");
  const std::vector<std::string> paths[] = {{"NOWHERE", "X.ANS"}, {"plain", "X.ANS"}};
  for (const auto& names : paths) {
    SCOPED_TRACE(names.front());
    std::string resolved;
    EXPECT_EQ(resolve_host_path(at(names), resolved), HostError::path_not_found);
    Handle handle = -1;
    EXPECT_EQ(files.open(at(names), OpenMode::write, handle), HostError::path_not_found);
    EXPECT_EQ(files.create(at(names), handle), HostError::path_not_found);
  }
  HostPath other_drive = at({"X"});
  other_drive.drive = 'D';
  std::string resolved;
  EXPECT_EQ(resolve_host_path(other_drive, resolved), HostError::no_such_unit);
}

TEST_F(PosixFileSystemTest, ADirectoryCannotBeOpenedAsAFile) {
  fs::create_directory(root / "QUOTE.ANS");
  for (OpenMode mode : {OpenMode::read, OpenMode::write}) {
    Handle handle = -1;
    EXPECT_EQ(files.open(at({"quote.ans"}), mode, handle), HostError::access_denied);
  }
  EXPECT_EQ(writer_failure((root / "QUOTE.ANS").string(), "x"), 75);
}

TEST_F(PosixFileSystemTest, OpensCreatesAndReportsMissingFiles) {
  Handle handle = -1;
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
  EXPECT_EQ(file_bytes(root / "NEW.TXT"), "abc");
  EXPECT_EQ(files.truncate(handle), HostError::none);
  EXPECT_EQ(files.close(handle), HostError::none);
  EXPECT_EQ(file_bytes(root / "NEW.TXT"), "");
}

TEST_F(PosixFileSystemTest, TheWriterCreatesUpperCaseNamesAndCutsOldContentLate) {
  EXPECT_EQ(writer_failure((root / "quote.ans").string(), "new"), 0);
  EXPECT_TRUE(fs::exists(root / "QUOTE.ANS"));
  EXPECT_FALSE(fs::exists(root / "quote.ans"));
  EXPECT_EQ(file_bytes(root / "QUOTE.ANS"), "new\r\n");

  put_file(root / "QUOTE.ANS", std::string(1000, 'o'));
  EXPECT_EQ(writer_failure((root / "QUOTE.ANS").string(), std::string(598, 'n')), 0);
  EXPECT_EQ(file_bytes(root / "QUOTE.ANS"), std::string(598, 'n') + "\r\n");
}

TEST_F(PosixFileSystemTest, ReadAheadDeliversTheFileAsDirectReadsWould) {
  std::string content;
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
    if (delivered == 0) break;
    sizes.push_back(delivered);
    seen.append(reinterpret_cast<const char*>(block), delivered);
  }
  EXPECT_EQ(seen, content);
  EXPECT_EQ(sizes.size(), 391u);
  EXPECT_EQ(sizes.back(), 200'000u % 512u);
  EXPECT_EQ(files.close(handle), HostError::none);
}

TEST_F(PosixFileSystemTest, CharacterDevicesAreToldFromFiles) {
  put_file(root / "FILE", "");
  Handle file = -1, device = -1;
  ASSERT_EQ(files.open(at({"FILE"}), OpenMode::write, file), HostError::none);
  HostPath null_device{'C', {"dev", "null"}};
  ASSERT_EQ(files.open(null_device, OpenMode::write, device), HostError::none);
  EXPECT_FALSE(files.is_character_device(file));
  EXPECT_TRUE(files.is_character_device(device));
  EXPECT_EQ(files.set_raw(device), HostError::none);
  files.close(file);
  files.close(device);
  EXPECT_EQ(writer_failure("/dev/null", "\x1A"), 0);
}

TEST_F(PosixFileSystemTest, TheCurrentDirectoryIsThatOfTheProcess) {
  auto components = files.current_directory('C');
  ASSERT_TRUE(components.has_value());
  fs::path rebuilt = "/";
  for (const auto& part : *components) rebuilt /= part;
  EXPECT_EQ(rebuilt, fs::current_path());
  EXPECT_FALSE(files.current_directory('D').has_value());
}

TEST_F(PosixFileSystemTest, AFileSizeLimitIsADiskFullWithTheBytesKept) {
  const fs::path target = root / "QUOTE.ANS";
  std::fflush(nullptr);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ProcessSettings process;
    PosixFileSystem host(50);
    ChannelTable channels(host);
    FakeTerminal terminal;
    Console console(terminal);
    TextWriter writer(channels, console);
    try {
      writer.open_output(target.string(), 2);
      for (int i = 0; i < 20; ++i) writer.write_text(2, std::string(100, static_cast<char>('a' + i)));
      writer.close_all();
    } catch (const Failure& failure) {
      ::_exit(failure.number());
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 61);
  std::string expected;
  for (int i = 0; i < 10; ++i) expected += std::string(100, static_cast<char>('a' + i));
  EXPECT_EQ(file_bytes(target), expected);
}

TEST_F(PosixFileSystemTest, AReadOnlyDirectoryRefusesNewFiles) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  fs::create_directory(root / "RO");
  fs::permissions(root / "RO", fs::perms::owner_read | fs::perms::owner_exec);
  Handle handle = -1;
  EXPECT_EQ(files.create(at({"RO", "X"}), handle), HostError::access_denied);
  EXPECT_EQ(writer_failure((root / "RO" / "QUOTE.ANS").string(), "x"), 75);
}

TEST_F(PosixFileSystemTest, AFileOpenForWritingIsLockedUntilClosed) {
  put_file(root / "QUOTE.ANS", "old");
  PosixFileSystem other(20);
  Handle writing = -1, reading = -1, second = -1;
  ASSERT_EQ(files.open(at({"QUOTE.ANS"}), OpenMode::write, writing), HostError::none);
  EXPECT_EQ(other.open(at({"QUOTE.ANS"}), OpenMode::write, second), HostError::sharing_violation);
  EXPECT_EQ(other.open(at({"QUOTE.ANS"}), OpenMode::read, second), HostError::sharing_violation);
  EXPECT_EQ(writer_failure((root / "QUOTE.ANS").string(), "x"), 70);
  EXPECT_EQ(file_bytes(root / "QUOTE.ANS"), "old");
  ASSERT_EQ(files.close(writing), HostError::none);

  // Readers share; a writer waits for them.
  ASSERT_EQ(files.open(at({"QUOTE.ANS"}), OpenMode::read, reading), HostError::none);
  ASSERT_EQ(other.open(at({"QUOTE.ANS"}), OpenMode::read, second), HostError::none);
  EXPECT_EQ(other.close(second), HostError::none);
  EXPECT_EQ(other.open(at({"QUOTE.ANS"}), OpenMode::write, second), HostError::sharing_violation);
  EXPECT_EQ(files.close(reading), HostError::none);
  ASSERT_EQ(other.open(at({"QUOTE.ANS"}), OpenMode::write, second), HostError::none);
  EXPECT_EQ(other.close(second), HostError::none);
}

}  // namespace
}  // namespace tarnivello::platform
