#include "platform/posix/posix_file_system.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/process_settings.hpp"
#include "testing/scratch_disk.hpp"
#include "testing/signal_actions.hpp"

namespace tarnivello::platform {
namespace {

namespace fs = std::filesystem;
using testing::file_bytes;
using testing::put_file;
using testing::status_as_unprivileged;
using Way = PosixFileSystem::Replacements;

constexpr Way both_ways[] = {Way::unnamed_where_possible, Way::named};

// Labels the trace of a loop over both_ways, so that a failure tells which kind of replacement it
// belongs to.
const char* way_name(Way way) {
  return way == Way::named ? "named replacements" : "unnamed replacements";
}

// The temporary names in a directory.
std::vector<std::string> leftovers(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with(temporary_prefix)) names.push_back(name);
  }
  return names;
}

// The stored count is dropped, so a caller learns of a short write only through the returned error
// or by looking at the file's bytes afterwards.
HostError write_bytes(FileSystem& files, Handle handle, const std::string& bytes) {
  std::size_t stored = 0;
  return files.write(handle, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                     stored);
}

// A Unix socket bound at the path; its descriptor.
int bound_socket(const fs::path& path) {
  int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_GE(descriptor, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string name = path.string();
  EXPECT_LT(name.size(), sizeof address.sun_path);
  name.copy(address.sun_path, sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  return descriptor;
}

// How many descriptors the process has open.
int open_descriptors() {
  return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"),
                                        fs::directory_iterator()));
}

// What stands at a path, not followed.
struct stat status_of(const fs::path& path) {
  // Zeroed first, so that a failed lstat, which is recorded as a test failure, still returns
  // defined values. As lstat describes a link itself, S_ISREG on the result is false while a link
  // stands at the name.
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

// Members depend on their order: root refers into scratch and must come after it, and files,
// declared last, is destroyed first, so replacements still open are dropped while scratch still
// exists.
class PosixFileSystemTest : public ::testing::Test {
 protected:
  HostPath at(const std::vector<std::string>& names) const { return scratch.at(names); }

  testing::ScratchDirectory scratch;
  const fs::path& root = scratch.path();
  // A lock wait of 50 ms instead of the default ten seconds keeps a test that meets a held lock
  // short.
  PosixFileSystem files{50};
};

TEST_F(PosixFileSystemTest, ComponentsMatchInAnyLetterCaseExactSpellingFirst) {
  fs::create_directory(root / "Sub");
  put_file(root / "Sub" / "Quote.Ans", "q");
  // Two names that differ only in case can stand side by side, so this needs a case-sensitive file
  // system. Asked for "Abc", which neither matches exactly, the resolver takes "ABC", because 'A'
  // is 65 and 'a' is 97.
  put_file(root / "Sub" / "abc", "lower");
  put_file(root / "Sub" / "ABC", "upper");
  fs::create_directory_symlink(root / "Sub", root / "Link");
  // Nothing is ever made at root / "nowhere", so a lookup that followed the link would find no
  // file. The name must be matched from the directory's entries, in any case, without asking for
  // its target.
  fs::create_symlink(root / "nowhere", root / "Sub" / "dangling");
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
      {{"Link", "quote.ans"}, root / "Link" / "Quote.Ans"},  // through a link
      {{"Sub", "dangling"}, root / "Sub" / "dangling"},      // a link to nothing
      {{"sub", "DANGLING"}, root / "Sub" / "dangling"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.string());
    std::string resolved;
    // A missing last component is no error here: "New.Txt" resolves with none, and its absence
    // shows only when it is opened. Links stay in the result as named, so "Link" does not turn
    // into "Sub".
    EXPECT_EQ(resolve_host_path(at(c.names), resolved), HostError::none);
    EXPECT_EQ(resolved, c.expected.string());
  }
}

// An open for writing that found nothing at a name, in any letter case,
// spares only the create() of that name in that directory a second look:
// a create() of another name, or in another directory, finds what stands
// there in another letter case and replaces it.
TEST_F(PosixFileSystemTest, ACreateLooksAgainUnlessTheOpenBeforeLookedForTheSameName) {
  struct Case {
    const char* what;
    std::vector<std::string> opened, created;
    fs::path replaced;  // what the create() replaces, in its own spelling
  };
  const Case cases[] = {
      {"the same name", {"A", "NEW.TXT"}, {"A", "NEW.TXT"}, root / "A" / "NEW.TXT"},
      {"another name", {"A", "NONE.TXT"}, {"A", "OLD.TXT"}, root / "A" / "old.txt"},
      {"another directory", {"A", "OLD.TXT"}, {"B", "OLD.TXT"}, root / "B" / "Old.Txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root / "A");
    fs::remove_all(root / "B");
    fs::create_directory(root / "A");
    fs::create_directory(root / "B");
    put_file(root / "A" / "old.txt", "old");
    put_file(root / "B" / "Old.Txt", "old");
    if (c.opened[0] == "A" && c.opened[1] == "OLD.TXT") fs::remove(root / "A" / "old.txt");
    PosixFileSystem host(50);
    Handle handle = -1;
    EXPECT_EQ(host.open(at(c.opened), OpenMode::write, handle), HostError::file_not_found);
    ASSERT_EQ(host.create(at(c.created), handle), HostError::none);
    EXPECT_EQ(host.host_path(handle), c.replaced.string());
    EXPECT_EQ(write_bytes(host, handle, "new"), HostError::none);
    EXPECT_EQ(host.commit(handle), HostError::none);
    EXPECT_EQ(file_bytes(c.replaced), "new");
    // No second spelling of the name beside it.
    auto folded = [](std::string name) {
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char letter) { return static_cast<char>(std::tolower(letter)); });
      return name;
    };
    std::size_t spellings = 0;
    for (const auto& entry : fs::directory_iterator(c.replaced.parent_path())) {
      spellings += folded(entry.path().filename().string()) ==
                   folded(c.replaced.filename().string());
    }
    EXPECT_EQ(spellings, 1u);
  }
}

// Every letter matches its other case, both ways: in a directory's name
// and a file's, asked in upper case for a name stored in lower case and
// the other way round.
TEST_F(PosixFileSystemTest, EveryLetterMatchesItsOtherCaseInANameOpened) {
  const std::string lower = "abcdefghijklmnopqrstuvwxyz";
  const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::string mixed = "aBcDeFgHiJkLmNoPqRsTuVwXyZ";
  fs::create_directory(root / lower);
  put_file(root / lower / upper, "found");
  const std::vector<std::string> asked[] = {
      {lower, upper}, {upper, lower}, {mixed, mixed}, {upper, upper}, {lower, lower}};
  for (const auto& names : asked) {
    SCOPED_TRACE(names[0] + "/" + names[1]);
    Handle handle = -1;
    ASSERT_EQ(files.open(at(names), OpenMode::read, handle), HostError::none);
    std::uint8_t bytes[16];
    std::size_t delivered = 0;
    EXPECT_EQ(files.read(handle, bytes, sizeof bytes, delivered), HostError::none);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), delivered), "found");
    EXPECT_EQ(files.close(handle), HostError::none);
  }
}

TEST_F(PosixFileSystemTest, AMissingOrFileDirectoryIsPathNotFound) {
  put_file(root / "plain", "x");
  // Two ways for the directory part to fail: nothing at the name, and a regular file where a
  // directory is needed. Both give the same report; the refusal test below tells them apart by the
  // reason.
  const std::vector<std::string> paths[] = {{"NOWHERE", "X.ANS"}, {"plain", "X.ANS"}};
  for (const auto& names : paths) {
    SCOPED_TRACE(names.front());
    std::string resolved;
    EXPECT_EQ(resolve_host_path(at(names), resolved), HostError::path_not_found);
    Handle handle = -1;
    EXPECT_EQ(files.open(at(names), OpenMode::write, handle), HostError::path_not_found);
    EXPECT_EQ(files.create(at(names), handle), HostError::path_not_found);
  }
  // The path is the same kind as before except for its drive letter, so the report can come only
  // from the drive.
  HostPath other_drive = at({"X"});
  other_drive.drive = 'D';
  std::string resolved;
  EXPECT_EQ(resolve_host_path(other_drive, resolved), HostError::no_such_unit);
}

// Each refusal leaves what the host said (the text of errno, or this
// layer's own words) and the host path it was about, as resolved where it
// resolved and as given where it did not.
TEST_F(PosixFileSystemTest, RefusalsTellWhatTheHostSaidAndThePath) {
  fs::create_directory(root / "Sub");
  fs::create_directory(root / "Dir");
  put_file(root / "plain", "x");
  struct Case {
    std::vector<std::string> names;
    HostError report;
    fs::path path;
    std::string reason;
  };
  // The first case shows a partly resolved path: "sub" is told as the "Sub" found on disk, while
  // the missing file keeps the spelling it was asked for. In the second the directory itself is
  // missing, so both names stay as given. The reasons are the C library's English error texts, so
  // the test relies on an untranslated locale.
  const Case cases[] = {
      {{"sub", "NONE.BBS"}, HostError::file_not_found, root / "Sub" / "NONE.BBS",
       "No such file or directory"},
      {{"NOWHERE", "X.ANS"}, HostError::path_not_found, root / "NOWHERE" / "X.ANS",
       "No such file or directory"},
      {{"plain", "X.ANS"}, HostError::path_not_found, root / "plain" / "X.ANS",
       "Not a directory"},
      {{"dir"}, HostError::access_denied, root / "Dir", "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    Handle handle = -1;
    EXPECT_EQ(files.open(at(c.names), OpenMode::read, handle), c.report);
    EXPECT_EQ(files.last_cause().path, c.path.string());
    EXPECT_EQ(files.last_cause().reason, c.reason);
  }
  HostPath other_drive = at({"X"});
  other_drive.drive = 'D';
  Handle handle = -1;
  EXPECT_EQ(files.create(other_drive, handle), HostError::no_such_unit);
  // A drive other than C: has no place in the host's tree, so the cause carries no path, and the
  // reason is the layer's own wording rather than an errno text.
  EXPECT_EQ(files.last_cause().path, "");
  EXPECT_EQ(files.last_cause().reason, "no drive D: here (C: is the root directory)");

  // An open file goes by the name it was found under.
  put_file(root / "Sub" / "Quote.Ans", "q");
  ASSERT_EQ(files.open(at({"SUB", "QUOTE.ANS"}), OpenMode::write, handle), HostError::none);
  EXPECT_EQ(files.host_path(handle), (root / "Sub" / "Quote.Ans").string());
  // Another writer waits for the lock on the directory, then gives up with
  // the name it wanted to replace.
  PosixFileSystem other(20);
  Handle second = -1;
  EXPECT_EQ(other.open(at({"sub", "quote.ans"}), OpenMode::write, second),
            HostError::sharing_violation);
  EXPECT_EQ(other.last_cause().path, (root / "Sub" / "Quote.Ans").string());
  EXPECT_EQ(other.last_cause().reason,
            "its directory is still locked by another process after 20 ms");
  EXPECT_EQ(files.close(handle), HostError::none);
}

TEST_F(PosixFileSystemTest, ADirectoryCannotBeOpenedAsAFile) {
  fs::create_directory(root / "QUOTE.ANS");
  // In write mode the directory must be refused at the open, not first at the commit, where a
  // replacement would already have been written for nothing.
  for (OpenMode mode : {OpenMode::read, OpenMode::write}) {
    Handle handle = -1;
    EXPECT_EQ(files.open(at({"quote.ans"}), mode, handle), HostError::access_denied);
  }
}

// Only a regular file is read: anything else at the name, or at the end of
// a link there, is refused at once with what it is, and no descriptor is
// left open. A FIFO without a writer would block an open that waited for
// one; /dev/zero would never end.
TEST_F(PosixFileSystemTest, OnlyARegularFileIsOpenedForReading) {
  ASSERT_EQ(::mkfifo((root / "FIFO").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((root / "WRITTEN").c_str(), 0600), 0);
  int writer = ::open((root / "WRITTEN").c_str(), O_RDWR);  // a writer that stays silent
  ASSERT_GE(writer, 0);
  fs::create_symlink("/dev/zero", root / "ZERO");
  fs::create_symlink(root / "FIFO", root / "LINKED");
  int socket = bound_socket(root / "SOCKET");
  struct Case {
    const char* what;
    HostPath path;
    std::string host_path;  // what the cause names
    const char* reason;
  };
  const Case cases[] = {
      {"a FIFO nobody writes", at({"FIFO"}), (root / "FIFO").string(), "a FIFO"},
      {"a FIFO with a silent writer", at({"written"}), (root / "WRITTEN").string(), "a FIFO"},
      {"a link to a FIFO", at({"LINKED"}), (root / "LINKED").string(), "a FIFO"},
      {"a link to /dev/zero", at({"ZERO"}), (root / "ZERO").string(), "a character device"},
      {"/dev/null", HostPath{'C', {"dev", "null"}}, "/dev/null", "a character device"},
      {"a socket", at({"SOCKET"}), (root / "SOCKET").string(), "a socket"},
  };
  int before = open_descriptors();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Handle handle = -1;
    EXPECT_EQ(files.open(c.path, OpenMode::read, handle), HostError::not_a_file);
    EXPECT_EQ(files.last_cause().path, c.host_path);
    EXPECT_EQ(files.last_cause().reason, c.reason);
  }
  EXPECT_EQ(open_descriptors(), before);
  ::close(socket);
  ::close(writer);
}

TEST_F(PosixFileSystemTest, AReplacementTakesItsNameOnlyAtTheCommit) {
  for (Way way : both_ways) {
    SCOPED_TRACE(way_name(way));
    testing::ScratchDirectory directory;
    const fs::path& dir = directory.path();
    PosixFileSystem host(50, way);
    put_file(dir / "old.txt", "old");
    Handle created = -1, replacing = -1;
    // Opening for writing does not make a missing file: it reports file_not_found and the caller
    // has to turn to create, as the racing test below does too.
    EXPECT_EQ(host.open(directory.at({"NEW.TXT"}), OpenMode::write, created),
              HostError::file_not_found);
    ASSERT_EQ(host.create(directory.at({"NEW.TXT"}), created), HostError::none);
    ASSERT_EQ(host.open(directory.at({"OLD.TXT"}), OpenMode::write, replacing), HostError::none);
    EXPECT_EQ(write_bytes(host, created, "abc"), HostError::none);
    EXPECT_EQ(write_bytes(host, replacing, "replaced"), HostError::none);
    EXPECT_FALSE(host.is_stream(replacing));
    EXPECT_FALSE(fs::exists(dir / "NEW.TXT"));
    EXPECT_EQ(file_bytes(dir / "old.txt"), "old");
    // Named replacements are seen under their temporary names until then.
    EXPECT_EQ(leftovers(dir).size(), way == Way::named ? 2u : 0u);

    // Syncing before the commit is optional: one replacement is synced and the other is not, and
    // both must take their names. The zero leftovers expected just above for the unnamed way
    // presuppose a scratch file system that supports O_TMPFILE.
    EXPECT_EQ(host.sync(created), HostError::none);
    EXPECT_EQ(host.commit(created), HostError::none);
    EXPECT_EQ(host.commit(replacing), HostError::none);
    EXPECT_EQ(file_bytes(dir / "NEW.TXT"), "abc");
    EXPECT_EQ(file_bytes(dir / "old.txt"), "replaced");  // the name keeps its spelling
    EXPECT_TRUE(leftovers(dir).empty());
    // A commit ends its handle. Using it again, whether to commit or to close, must be answered
    // with io_error, so callers must not close what they have committed.
    EXPECT_EQ(host.commit(created), HostError::io_error);  // not ours any more
    EXPECT_EQ(host.close(replacing), HostError::io_error);
  }
}

TEST_F(PosixFileSystemTest, AReplacementNotCommittedLeavesNothingBehind) {
  for (Way way : both_ways) {
    SCOPED_TRACE(way_name(way));
    testing::ScratchDirectory directory;
    const fs::path& dir = directory.path();
    put_file(dir / "OLD.TXT", "old");
    {
      // The inner block ends the file system before the checks, so its destructor has to drop the
      // one replacement that is neither committed nor closed.
      PosixFileSystem host(50, way);
      Handle created = -1, replacing = -1, forgotten = -1;
      ASSERT_EQ(host.create(directory.at({"NEW.TXT"}), created), HostError::none);
      ASSERT_EQ(host.open(directory.at({"OLD.TXT"}), OpenMode::write, replacing),
                HostError::none);
      // A second replacement for the same name while the first is still open: both are allowed
      // within one file system, and under temporary names they must not collide.
      ASSERT_EQ(host.open(directory.at({"OLD.TXT"}), OpenMode::write, forgotten),
                HostError::none);
      for (Handle handle : {created, replacing, forgotten}) {
        EXPECT_EQ(write_bytes(host, handle, std::string(5000, 'n')), HostError::none);
      }
      EXPECT_EQ(host.close(created), HostError::none);
      EXPECT_EQ(host.close(replacing), HostError::none);
    }  // the last one goes with the file system
    EXPECT_FALSE(fs::exists(dir / "NEW.TXT"));
    EXPECT_EQ(file_bytes(dir / "OLD.TXT"), "old");
    EXPECT_TRUE(leftovers(dir).empty());
  }
}

// A commit that the host refuses (a directory put at the name meanwhile)
// is told of the name, never of a temporary one, and leaves nothing
// behind; a replacement's host path is the name it replaces.
TEST_F(PosixFileSystemTest, ARefusedCommitTellsTheNameAndLeavesNothing) {
  for (Way way : both_ways) {
    SCOPED_TRACE(way_name(way));
    testing::ScratchDirectory directory;
    const fs::path& dir = directory.path();
    PosixFileSystem host(50, way);
    Handle handle = -1;
    ASSERT_EQ(host.create(directory.at({"QUOTE.ANS"}), handle), HostError::none);
    EXPECT_EQ(host.host_path(handle), (dir / "QUOTE.ANS").string());
    EXPECT_EQ(write_bytes(host, handle, "screen"), HostError::none);
    fs::create_directory(dir / "QUOTE.ANS");
    // With a file inside, the directory cannot be taken for an empty one and removed to make room.
    put_file(dir / "QUOTE.ANS" / "inside", "x");
    // Which error the host gives is left open; what counts is that the commit fails. The handle is
    // not closed afterwards and host is still alive at the checks, so the failed commit itself
    // must have cleared the temporary name.
    EXPECT_NE(host.commit(handle), HostError::none);
    EXPECT_EQ(host.last_cause().path, (dir / "QUOTE.ANS").string());
    EXPECT_FALSE(host.last_cause().reason.empty());
    EXPECT_TRUE(fs::is_directory(dir / "QUOTE.ANS"));
    EXPECT_TRUE(leftovers(dir).empty());
  }
}

TEST_F(PosixFileSystemTest, AReplacementKeepsWhoMayReadTheFile) {
  const bool superuser = ::geteuid() == 0;
  // The mask decides the mode of new files, so it is fixed: 0666 without 022 gives the 0644
  // expected for NEW.TXT. It belongs to the whole process and is put back at the end.
  const mode_t mask = ::umask(022);
  for (Way way : both_ways) {
    SCOPED_TRACE(way_name(way));
    testing::ScratchDirectory directory;
    const fs::path& dir = directory.path();
    PosixFileSystem host(50, way);
    put_file(dir / "OLD.TXT", "old");
    // 0604 lets others read but not the group, a mode that 0666 under the mask 022 would not give.
    // Finding it after the commit therefore proves that it was carried over from the old file.
    ASSERT_EQ(::chmod((dir / "OLD.TXT").c_str(), 0604), 0);
    // Giving a file away takes a superuser. Run as an ordinary user, the owner checks below
    // compare the user's own ids, and only the mode check has real weight.
    if (superuser) {
      ASSERT_EQ(::chown((dir / "OLD.TXT").c_str(), 65534, 65534), 0);
    }
    // Taken before the commit, because afterwards the name stands for a different file and the old
    // owner can no longer be read there.
    struct stat old = status_of(dir / "OLD.TXT");
    Handle replacing = -1, created = -1;
    ASSERT_EQ(host.open(directory.at({"OLD.TXT"}), OpenMode::write, replacing), HostError::none);
    ASSERT_EQ(host.create(directory.at({"NEW.TXT"}), created), HostError::none);
    EXPECT_EQ(host.commit(replacing), HostError::none);
    EXPECT_EQ(host.commit(created), HostError::none);
    struct stat replaced = status_of(dir / "OLD.TXT");
    // The mask 07777 cuts off the file type bits, leaving the permissions with the set-id and
    // sticky bits.
    EXPECT_EQ(replaced.st_mode & 07777, 0604u);
    EXPECT_EQ(replaced.st_uid, old.st_uid);
    EXPECT_EQ(replaced.st_gid, old.st_gid);
    // A new name is made as any new file is.
    struct stat made = status_of(dir / "NEW.TXT");
    EXPECT_EQ(made.st_mode & 07777, 0644u);
    EXPECT_EQ(made.st_uid, ::geteuid());
  }
  ::umask(mask);
}

TEST_F(PosixFileSystemTest, ALinkAtTheNameIsReplacedAndWhatItNamesKept) {
  put_file(root / "VICTIM", "victim");
  fs::create_directory(root / "DIR");
  // Each case brings a plain function that plants one kind of link at the name. The lambdas
  // capture nothing, which is what lets them convert to this pointer type.
  struct Case {
    const char* what;
    void (*plant)(const fs::path& root, const fs::path& name);
  };
  const Case cases[] = {
      {"symbolic link to a file",
       [](const fs::path& r, const fs::path& n) { fs::create_symlink(r / "VICTIM", n); }},
      {"relative symbolic link",
       [](const fs::path&, const fs::path& n) { fs::create_symlink("VICTIM", n); }},
      {"hard link", [](const fs::path& r, const fs::path& n) { fs::create_hard_link(r / "VICTIM", n); }},
      {"dangling symbolic link",
       [](const fs::path& r, const fs::path& n) { fs::create_symlink(r / "NOTHING", n); }},
      {"symbolic link to a directory",
       [](const fs::path& r, const fs::path& n) { fs::create_directory_symlink(r / "DIR", n); }},
  };
  for (Way way : both_ways) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + way_name(way));
      PosixFileSystem host(50, way);
      c.plant(root, root / "QUOTE.ANS");
      Handle handle = -1;
      // The open has to succeed for the dangling link as well: the link itself counts as what
      // stands at the name, so the answer is not file_not_found.
      ASSERT_EQ(host.open(at({"QUOTE.ANS"}), OpenMode::write, handle), HostError::none);
      EXPECT_EQ(write_bytes(host, handle, "screen"), HostError::none);
      EXPECT_EQ(host.commit(handle), HostError::none);
      struct stat now = status_of(root / "QUOTE.ANS");
      EXPECT_TRUE(S_ISREG(now.st_mode));
      // A count of one matters for the hard link: had the old file been rewritten in place, the
      // name would still share it with VICTIM and the count would be two.
      EXPECT_EQ(now.st_nlink, 1u);
      EXPECT_EQ(file_bytes(root / "QUOTE.ANS"), "screen");
      EXPECT_EQ(file_bytes(root / "VICTIM"), "victim");
      // Writing through the dangling link would have created NOTHING, and following the link to a
      // directory could have left a file in DIR. Both are looked at after every case, whichever
      // link was planted.
      EXPECT_FALSE(fs::exists(root / "NOTHING"));
      EXPECT_TRUE(fs::is_empty(root / "DIR"));
      // Frees the name, since the next case plants its own link there and creating a link fails
      // where something already stands.
      fs::remove(root / "QUOTE.ANS");
    }
  }
  // Reading goes through a link.
  fs::create_symlink(root / "VICTIM", root / "LINK");
  Handle reading = -1;
  ASSERT_EQ(files.open(at({"LINK"}), OpenMode::read, reading), HostError::none);
  std::uint8_t block[16];
  std::size_t delivered = 0;
  EXPECT_EQ(files.read(reading, block, sizeof block, delivered), HostError::none);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), delivered), "victim");
  EXPECT_EQ(files.close(reading), HostError::none);
}

// A racer swaps a link to another file, a plain file and nothing at the
// name as fast as it can while files are replaced there: the link is
// replaced like anything else, and what it names is never written.
TEST_F(PosixFileSystemTest, ALinkPlantedAtAnyMomentIsNeverWrittenThrough) {
  put_file(root / "VICTIM", "victim");
  std::atomic<bool> stop = false;
  // Rounds go by threes: 0 prepares a link, 1 a plain file, and 2 removes the name and skips the
  // rename, as nothing was prepared. Preparing under PLANTED and renaming makes each change appear
  // at the name in one step. Errors are expected in such a race and go to error codes, because an
  // exception leaving the thread would end the process.
  std::thread racer([&] {
    const fs::path name = root / "QUOTE.ANS", planted = root / "PLANTED";
    for (unsigned round = 0; !stop; ++round) {
      std::error_code ignored;
      switch (round % 3) {
        case 0: fs::create_symlink(root / "VICTIM", planted, ignored); break;
        case 1: put_file(planted, "plain"); break;  // not at the name: that may be the link
        default: fs::remove(name, ignored); continue;
      }
      fs::rename(planted, name, ignored);
    }
  });
  int replaced = 0;
  for (int i = 0; i < 600; ++i) {
    Handle handle = -1;
    HostError error = files.open(at({"QUOTE.ANS"}), OpenMode::write, handle);
    // The name may be gone at this instant, or appear again before the create, so a failed attempt
    // is simply given up and the next one tried. Only the attempts that commit are counted.
    if (error == HostError::file_not_found) error = files.create(at({"QUOTE.ANS"}), handle);
    if (error != HostError::none) continue;
    write_bytes(files, handle, "screen");
    if (files.commit(handle) == HostError::none) ++replaced;
  }
  // Stop has to be set before the join, or the racer would never return. The checks wait for the
  // join, so nobody is changing the directory while it is read.
  stop = true;
  racer.join();
  // Without at least one successful replacement the untouched VICTIM would prove nothing.
  EXPECT_GT(replaced, 0);
  EXPECT_EQ(file_bytes(root / "VICTIM"), "victim");
  EXPECT_TRUE(leftovers(root).empty());
}

TEST_F(PosixFileSystemTest, StreamsAtTheNameAreWrittenDirectly) {
  ASSERT_EQ(::mkfifo((root / "FIFO").c_str(), 0600), 0);
  Handle handle = -1;
  // Nobody reads the pipe yet: no such unit, as a port nobody answers.
  EXPECT_EQ(files.open(at({"FIFO"}), OpenMode::write, handle), HostError::no_such_unit);
  // Opening the reading end without blocking succeeds although there is no writer yet; a blocking
  // open would wait for one and hang the test in this single thread.
  int reader = ::open((root / "FIFO").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(files.open(at({"FIFO"}), OpenMode::write, handle), HostError::none);
  EXPECT_TRUE(files.is_stream(handle));
  EXPECT_EQ(write_bytes(files, handle, "abc"), HostError::none);
  char got[8] = {};
  // The bytes are in the pipe before any sync or commit, which shows that nothing was held back in
  // a replacement. The zeroed buffer ends the text after its three bytes.
  EXPECT_EQ(::read(reader, got, sizeof got), 3);
  EXPECT_EQ(std::string(got), "abc");
  // The host's fsync refuses a pipe, yet a caller that treats every output alike must get none
  // here, and none from the commit too, although there is no name to take.
  EXPECT_EQ(files.sync(handle), HostError::none);
  EXPECT_EQ(files.commit(handle), HostError::none);
  ::close(reader);
  EXPECT_TRUE(leftovers(root).empty());
}

TEST_F(PosixFileSystemTest, ReadAheadDeliversTheFileAsDirectReadsWould) {
  std::string content;
  // The values repeat only every 251 bytes, which does not divide 512, so a block lost, doubled or
  // shifted changes the comparison. The largest product, 199,999 times 7919, is about 1.58 billion
  // and still fits a 32-bit int.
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
    // The end of the file is told by none with zero bytes delivered, not by an error.
    if (delivered == 0) break;
    sizes.push_back(delivered);
    seen.append(reinterpret_cast<const char*>(block), delivered);
  }
  EXPECT_EQ(seen, content);
  // 200,000 bytes are 390 blocks of 512 (199,680) and a rest of 320. With 391 reads and a last one
  // of 320, every earlier read must have been full, so the read-ahead may not hand out a short
  // piece at the edge of its own buffer.
  EXPECT_EQ(sizes.size(), 391u);
  EXPECT_EQ(sizes.back(), 200'000u % 512u);
  EXPECT_EQ(files.close(handle), HostError::none);
}

// Readers ask for the host's large blocks, which go straight into their
// buffer; smaller requests in between are served from the read-ahead, so
// the bytes come in order whatever the mix.
TEST_F(PosixFileSystemTest, DiskFilesAreReadInLargeBlocks) {
  std::string content;
  // The counter is long because 599,999 times 7919 is about 4.75 billion, more than a 32-bit int
  // holds.
  for (long i = 0; i < 600'000; ++i) content += static_cast<char>((i * 7919) % 251);
  put_file(root / "BIG.BIN", content);
  // A 0 stands for the file's own block size, known only once it is open. In the mixes a small
  // request comes before a large one, which must then start with the bytes already read ahead;
  // going straight to the file would skip them.
  const std::vector<std::vector<std::size_t>> request_mixes = {{0}, {512, 0}, {512, 0, 100, 0}};
  for (const auto& mix : request_mixes) {
    Handle handle = -1;
    ASSERT_EQ(files.open(at({"BIG.BIN"}), OpenMode::read, handle), HostError::none);
    const std::size_t block = files.read_block_size(handle);
    EXPECT_GE(block, 64u * 1024);
    std::vector<std::uint8_t> buffer(block);
    std::string seen;
    for (std::size_t i = 0;; ++i) {
      std::size_t size = mix[i % mix.size()] == 0 ? block : mix[i % mix.size()];
      std::size_t delivered = 0;
      // A large request may deliver less than it asked for, for instance while the read-ahead is
      // being emptied. Only the order of the bytes and the final zero are relied on.
      ASSERT_EQ(files.read(handle, buffer.data(), size, delivered), HostError::none);
      if (delivered == 0) break;
      seen.append(reinterpret_cast<const char*>(buffer.data()), delivered);
    }
    EXPECT_EQ(seen, content);
    EXPECT_EQ(files.close(handle), HostError::none);
  }
  Handle writing = -1;
  ASSERT_EQ(files.open(at({"BIG.BIN"}), OpenMode::write, writing), HostError::none);
  // A handle open for writing has no disk reads to speed up and reports the small size of 512.
  EXPECT_EQ(files.read_block_size(writing), 512u);
  EXPECT_EQ(files.close(writing), HostError::none);
}

// A file opened twice unchanged has one identity; replaced or appended
// to, it has another. (A change in place within one tick of the file
// system's clock keeps the times, and so the identity.) A read at an offset leaves read()
// where it was; a seek moves it, past whatever was read ahead.
TEST_F(PosixFileSystemTest, IdentityReadsAtAnOffsetAndSeeks) {
  std::string content;
  for (int i = 0; i < 300'000; ++i) content += static_cast<char>('a' + i % 26);
  put_file(root / "LIST.BBS", content);
  auto identity_now = [&] {
    Handle handle = -1;
    EXPECT_EQ(files.open(at({"LIST.BBS"}), OpenMode::read, handle), HostError::none);
    std::optional<FileIdentity> identity = files.identity(handle);
    EXPECT_EQ(files.close(handle), HostError::none);
    return identity;
  };
  const std::optional<FileIdentity> first = identity_now();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->size, content.size());
  EXPECT_EQ(identity_now(), first);
  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"replaced", [&] {
         put_file(root / "NEW.BBS", content);
         fs::rename(root / "NEW.BBS", root / "LIST.BBS");
       }},
      {"appended to", [&] { put_file(root / "LIST.BBS", content + "z"); }},
  };
  std::optional<FileIdentity> before = identity_now();
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    c.change();
    const std::optional<FileIdentity> after = identity_now();
    EXPECT_NE(after, before);
    before = after;
  }

  put_file(root / "LIST.BBS", content);
  Handle handle = -1;
  ASSERT_EQ(files.open(at({"LIST.BBS"}), OpenMode::read, handle), HostError::none);
  std::uint8_t bytes[100];
  std::size_t delivered = 0;
  ASSERT_EQ(files.read(handle, bytes, 10, delivered), HostError::none);  // read ahead
  ASSERT_EQ(files.read_at(handle, 250'003, bytes, sizeof bytes, delivered), HostError::none);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), delivered), content.substr(250'003, 100));
  ASSERT_EQ(files.read_at(handle, 299'990, bytes, sizeof bytes, delivered), HostError::none);
  EXPECT_EQ(delivered, 10u);
  ASSERT_EQ(files.read(handle, bytes, 10, delivered), HostError::none);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), delivered), content.substr(10, 10));
  ASSERT_EQ(files.seek(handle, 200'001), HostError::none);
  ASSERT_EQ(files.read(handle, bytes, 10, delivered), HostError::none);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), delivered), content.substr(200'001, 10));
  EXPECT_EQ(files.close(handle), HostError::none);

  Handle writing = -1;
  ASSERT_EQ(files.open(at({"LIST.BBS"}), OpenMode::write, writing), HostError::none);
  EXPECT_FALSE(files.identity(writing).has_value());
  EXPECT_NE(files.read_at(writing, 0, bytes, 1, delivered), HostError::none);
  EXPECT_NE(files.seek(writing, 0), HostError::none);
  EXPECT_EQ(files.close(writing), HostError::none);
}

TEST_F(PosixFileSystemTest, CharacterDevicesAreToldFromFiles) {
  put_file(root / "FILE", "");
  Handle file = -1, device = -1;
  ASSERT_EQ(files.open(at({"FILE"}), OpenMode::write, file), HostError::none);
  // C: is the root directory, so this path names /dev/null. Opened for writing like FILE, it must
  // be written directly and not be replaced by a regular file.
  HostPath null_device{'C', {"dev", "null"}};
  ASSERT_EQ(files.open(null_device, OpenMode::write, device), HostError::none);
  EXPECT_FALSE(files.is_stream(file));
  EXPECT_TRUE(files.is_stream(device));
  files.close(file);
  files.close(device);
}

TEST_F(PosixFileSystemTest, TheCurrentDirectoryIsThatOfTheProcess) {
  auto components = files.current_directory('C');
  ASSERT_TRUE(components.has_value());
  // The components come without the root, so the path is rebuilt from "/" before it is compared.
  fs::path rebuilt = "/";
  for (const auto& part : *components) rebuilt /= part;
  EXPECT_EQ(rebuilt, fs::current_path());
  EXPECT_FALSE(files.current_directory('D').has_value());
}

// What an open for writing refused before, whole replacement refuses too:
// a file that may not be written, in a directory that may; and a replacement
// needs a directory that may be written.
TEST_F(PosixFileSystemTest, PermissionsRefuseAsAnOpenForWritingWould) {
  testing::give_to_unprivileged(root);  // its own; what it holds is root's
  put_file(root / "READONLY.TXT", "kept");
  fs::permissions(root / "READONLY.TXT", fs::perms::owner_read | fs::perms::others_read);
  fs::create_directory(root / "RO");
  put_file(root / "RO" / "WRITABLE.TXT", "kept");
  fs::permissions(root / "RO" / "WRITABLE.TXT", fs::perms::all);
  fs::permissions(root / "RO", fs::perms::owner_all | fs::perms::others_read |
                                   fs::perms::others_exec);
  int status = status_as_unprivileged([&] {
    PosixFileSystem host(50);
    Handle handle = -1;
    if (host.open(at({"READONLY.TXT"}), OpenMode::write, handle) != HostError::access_denied) {
      return 1;
    }
    if (host.create(at({"RO", "X"}), handle) != HostError::access_denied) return 2;
    // Told of the directory, which is what may not be written, in the
    // host's words.
    if (host.last_cause().path != (root / "RO").string()) return 4;
    if (host.last_cause().reason != "Permission denied") return 5;
    if (host.open(at({"RO", "WRITABLE.TXT"}), OpenMode::write, handle) !=
        HostError::access_denied) {
      return 3;
    }
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(file_bytes(root / "READONLY.TXT"), "kept");
  EXPECT_EQ(file_bytes(root / "RO" / "WRITABLE.TXT"), "kept");
  EXPECT_TRUE(leftovers(root).empty());
}

// A directory that others may write takes no replacement, sticky or not,
// nor does one below it; a link of the user's own in a directory of the
// user's own is followed, and the directory it leads to is held to the
// same rule.
TEST_F(PosixFileSystemTest, ADirectoryOthersMayWriteTakesNoReplacement) {
  for (const char* name : {"Open", "Sticky"}) fs::create_directory(root / name);
  fs::create_directory(root / "Open" / "Below");
  fs::create_directory(root / "Own");
  ASSERT_EQ(::chmod((root / "Open").c_str(), 0777), 0);
  ASSERT_EQ(::chmod((root / "Sticky").c_str(), 01777), 0);
  fs::create_directory_symlink(root / "Open", root / "ToOpen");
  fs::create_directory_symlink("Own", root / "ToOwn");
  struct Case {
    std::vector<std::string> directory;
    fs::path at_fault;
  };
  const Case cases[] = {{{"open"}, root / "Open"},
                        {{"STICKY"}, root / "Sticky"},
                        {{"Open", "below"}, root / "Open"},
                        {{"ToOpen"}, root / "Open"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directory.front());
    std::vector<std::string> names = c.directory;
    names.push_back("QUOTE.ANS");
    Handle handle = -1;
    EXPECT_EQ(files.create(at(names), handle), HostError::shared_directory);
    EXPECT_EQ(files.last_cause().path, c.at_fault.string());
    EXPECT_NE(files.last_cause().reason.find("everyone may write it"), std::string::npos)
        << files.last_cause().reason;
    EXPECT_EQ(files.directory_state(at(c.directory)), DirectoryState::shared);
  }
  EXPECT_TRUE(fs::is_empty(root / "Open" / "Below"));
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "Sticky"), fs::directory_iterator()), 0);

  Handle handle = -1;
  ASSERT_EQ(files.create(at({"toown", "QUOTE.ANS"}), handle), HostError::none);
  EXPECT_EQ(files.host_path(handle), (root / "Own" / "QUOTE.ANS").string());
  EXPECT_EQ(files.commit(handle), HostError::none);
  EXPECT_TRUE(fs::exists(root / "Own" / "QUOTE.ANS"));
  EXPECT_EQ(files.directory_state(at({"ToOwn"})), DirectoryState::usable);
  put_file(root / "Plain", "x");
  EXPECT_EQ(files.directory_state(at({"plain"})), DirectoryState::not_a_directory);
  EXPECT_EQ(files.directory_state(at({"None", "Deeper"})), DirectoryState::missing);
}

// Names in the held working directory are written there, however the
// directory is named on disk by now.
TEST_F(PosixFileSystemTest, TheHeldWorkingDirectoryIsWhereItsNamesGo) {
  fs::create_directory(root / "Board");
  int descriptor = ::open((root / "Board").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  PosixFileSystem host(50);
  host.hold_working_directory(descriptor, (root / "Board").string());
  auto components = host.current_directory('C');
  ASSERT_TRUE(components.has_value());
  EXPECT_EQ(components->back(), "Board");
  fs::rename(root / "Board", root / "Moved");
  fs::create_directory(root / "Board");  // another at its old name
  std::vector<std::string> names = *components;
  names.push_back("TN.CFG");
  Handle handle = -1;
  ASSERT_EQ(host.create(HostPath{'C', names}, handle), HostError::none);
  EXPECT_EQ(write_bytes(host, handle, "settings"), HostError::none);
  EXPECT_EQ(host.commit(handle), HostError::none);
  EXPECT_EQ(file_bytes(root / "Moved" / "TN.CFG"), "settings");
  EXPECT_TRUE(fs::is_empty(root / "Board"));
}

TEST_F(PosixFileSystemTest, ADirectoryIsLockedWhileReplacementsAreMadeInIt) {
  put_file(root / "QUOTE.ANS", "old");
  PosixFileSystem other(20);
  Handle ansi = -1, plain = -1, second = -1;
  // Two replacements of one file system share the directory's lock.
  ASSERT_EQ(files.open(at({"QUOTE.ANS"}), OpenMode::write, ansi), HostError::none);
  ASSERT_EQ(files.create(at({"QUOTE.ASC"}), plain), HostError::none);
  EXPECT_EQ(other.open(at({"QUOTE.ANS"}), OpenMode::write, second), HostError::sharing_violation);
  // OTHER.TXT is wanted by nobody else and is refused all the same, because the lock covers the
  // directory and not a single name.
  EXPECT_EQ(other.create(at({"OTHER.TXT"}), second), HostError::sharing_violation);
  // Readers take no lock.
  ASSERT_EQ(other.open(at({"QUOTE.ANS"}), OpenMode::read, second), HostError::none);
  EXPECT_EQ(other.close(second), HostError::none);

  // The commit leaves one of the two users of the lock, so the rival is still refused. Closing
  // plain takes the count to zero, and only then does the rival's open succeed.
  EXPECT_EQ(files.commit(ansi), HostError::none);
  EXPECT_EQ(other.open(at({"QUOTE.ANS"}), OpenMode::write, second), HostError::sharing_violation);
  EXPECT_EQ(files.close(plain), HostError::none);
  ASSERT_EQ(other.open(at({"QUOTE.ANS"}), OpenMode::write, second), HostError::none);
  EXPECT_EQ(other.close(second), HostError::none);
}

// A temporary name that no lock holder owns was left by a run that died
// before its commit; the next holder of the lock removes it, and nothing
// of a run that still holds it.
TEST_F(PosixFileSystemTest, TheNextLockHolderRemovesWhatKilledRunsLeft) {
  PosixFileSystem live(50, Way::named);
  Handle living = -1, handle = -1;
  ASSERT_EQ(live.create(at({"QUOTE.ANS"}), living), HostError::none);
  ASSERT_EQ(leftovers(root).size(), 1u);
  const std::string left = std::string(temporary_prefix) + "QUOTE.ANS-1-1";
  put_file(root / left, "torn");
  put_file(root / "QUOTE.ANS.tarnivello-", "not ours");
  EXPECT_EQ(files.create(at({"QUOTE.ASC"}), handle), HostError::sharing_violation);
  EXPECT_EQ(leftovers(root).size(), 2u);
  EXPECT_EQ(live.close(living), HostError::none);
  EXPECT_EQ(leftovers(root), std::vector<std::string>{left});

  ASSERT_EQ(files.create(at({"QUOTE.ASC"}), handle), HostError::none);
  EXPECT_TRUE(leftovers(root).empty());
  EXPECT_TRUE(fs::exists(root / "QUOTE.ANS.tarnivello-"));
  EXPECT_EQ(files.close(handle), HostError::none);
}

// A termination signal, raised by a thread of its own after a moment, ends
// what would otherwise take minutes, or the whole wait for a stream or a
// lock: the read of a list of a terabyte (sparse: its NUL bytes are
// dropped, so it reads on and on), a write to a FIFO that is opened but
// never read, and the wait for another's lock.
TEST(PosixFileSystemSignals, ASignalBreaksOffReadsWritesAndTheWaitForALock) {
  testing::DefaultSignalActions defaults{SIGTERM};
  testing::ScratchDirectory scratch;
  const fs::path& root = scratch.path();
  put_file(root / "HUGE", "");
  ASSERT_EQ(::truncate((root / "HUGE").c_str(), off_t{1} << 40), 0);
  ASSERT_EQ(::mkfifo((root / "SILENT").c_str(), 0600), 0);
  int reader = ::open((root / "SILENT").c_str(), O_RDONLY | O_NONBLOCK);  // never reads
  ASSERT_GE(reader, 0);
  PosixFileSystem holder(50);
  Handle held = -1;
  ASSERT_EQ(holder.create(scratch.at({"QUOTE.ANS"}), held), HostError::none);

  enum class Request { read, write, create };
  struct Case {
    const char* what;
    HostPath path;
    Request request;
    std::string host_path;  // what the cause names
  };
  const Case cases[] = {
      {"a list of a terabyte", scratch.at({"HUGE"}), Request::read, (root / "HUGE").string()},
      {"a FIFO that is never read", scratch.at({"SILENT"}), Request::write,
       (root / "SILENT").string()},
      {"the wait for a lock", scratch.at({"QUOTE.ASC"}), Request::create,
       (root / "QUOTE.ASC").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessSettings process;
    PosixFileSystem files(PosixFileSystem::lock_wait_milliseconds);
    std::thread signaller([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ::kill(::getpid(), SIGTERM);
    });
    auto start = std::chrono::steady_clock::now();
    HostError error = HostError::none;
    Handle handle = -1;
    if (c.request == Request::create) {
      error = files.create(c.path, handle);
    } else {
      OpenMode mode = c.request == Request::read ? OpenMode::read : OpenMode::write;
      EXPECT_EQ(files.open(c.path, mode, handle), HostError::none);
      std::vector<std::uint8_t> block(files.read_block_size(handle), 'q');
      std::size_t done = 0;
      while (error == HostError::none) {
        error = c.request == Request::read
                    ? files.read(handle, block.data(), block.size(), done)
                    : files.write(handle, block.data(), block.size(), done);
      }
      files.close(handle);
    }
    auto waited = std::chrono::steady_clock::now() - start;
    signaller.join();
    EXPECT_EQ(error, HostError::interrupted);
    EXPECT_EQ(files.last_cause().path, c.host_path);
    EXPECT_EQ(files.last_cause().reason, "broken off by a termination signal");
    EXPECT_EQ(arrived_signal(), SIGTERM);
    EXPECT_LT(waited, std::chrono::seconds(5));
  }
  EXPECT_EQ(holder.close(held), HostError::none);
  ::close(reader);
}

// A disk file never blocks, but a noted signal still breaks off its reads
// of every kind: a whole block straight into the buffer, a smaller request
// through the read-ahead, and one served from what was read ahead.
TEST(PosixFileSystemSignals, ANotedSignalBreaksOffDiskReadsOfEverySize) {
  testing::DefaultSignalActions defaults{SIGTERM};
  testing::ScratchDirectory scratch;
  const fs::path list = scratch.path() / "QUOTES.BBS";
  put_file(list, std::string(300'000, 'q'));
  for (bool read_ahead_first : {false, true}) {
    for (std::size_t size : {std::size_t{0}, std::size_t{512}}) {
      SCOPED_TRACE(std::to_string(size) + (read_ahead_first ? " after a small read" : ""));
      ProcessSettings process;
      PosixFileSystem files;
      Handle handle = -1;
      ASSERT_EQ(files.open(scratch.at({"QUOTES.BBS"}), OpenMode::read, handle), HostError::none);
      std::vector<std::uint8_t> buffer(files.read_block_size(handle));
      std::size_t delivered = 0;
      if (read_ahead_first) {
        ASSERT_EQ(files.read(handle, buffer.data(), 100, delivered), HostError::none);
      }
      ::raise(SIGTERM);
      ASSERT_EQ(arrived_signal(), SIGTERM);
      EXPECT_EQ(files.read(handle, buffer.data(), size == 0 ? buffer.size() : size, delivered),
                HostError::interrupted);
      EXPECT_EQ(delivered, 0u);
      EXPECT_EQ(files.last_cause().path, list.string());
      EXPECT_EQ(files.last_cause().reason, "broken off by a termination signal");
      EXPECT_EQ(files.close(handle), HostError::none);
    }
  }
}

}  // namespace
}  // namespace tarnivello::platform

namespace tarnivello::platform {
namespace {

// Whom the run acts as is told with every cause about a permission and a
// shared directory, and with no other.
TEST(PosixFileSystemActingAs, ToldWithEveryPermissionCauseAndNoOther) {
  testing::ScratchDirectory scratch;
  testing::give_to_unprivileged(scratch.path());
  int status = testing::status_as_unprivileged([&] {
    testing::put_file(scratch.path() / "locked", "x");
    ::chmod((scratch.path() / "locked").c_str(), 0);
    std::filesystem::create_directory(scratch.path() / "open");
    ::chmod((scratch.path() / "open").c_str(), 0777);
    const std::string words = "acting as nobody, the owner of " + scratch.path().string();
    struct Row {
      HostPath path;
      bool create;
      HostError error;
      bool told;
    };
    const Row rows[] = {
        {scratch.at({"locked"}), false, HostError::access_denied, true},
        {scratch.at({"open", "QUOTE.ANS"}), true, HostError::shared_directory, true},
        {scratch.at({"missing"}), false, HostError::file_not_found, false},
        {scratch.at({"missing", "QUOTE.ANS"}), true, HostError::path_not_found, false},
    };
    int failed = 0;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
      PosixFileSystem files;
      files.set_acting_as(words);
      Handle handle = 0;
      HostError error = rows[i].create ? files.create(rows[i].path, handle)
                                       : files.open(rows[i].path, OpenMode::read, handle);
      const std::string told = files.last_cause().acting_as;
      if (error != rows[i].error || told != (rows[i].told ? words : std::string())) {
        failed |= 1 << i;
      }
    }
    return failed;
  });
  EXPECT_EQ(status, 0) << "rows failed, as bits";
}

// A directory of /proc takes no files: the cause says so, not "Too many
// files" with the kernel's ENOENT.
TEST(PosixFileSystemCreate, ADirectoryOfProcIsToldAsOne) {
  PosixFileSystem files;
  Handle handle = 0;
  HostPath path;
  path.components = {"proc", "self", "fd", "QUOTE.ANS"};
  EXPECT_EQ(files.create(path, handle), HostError::access_denied);
  EXPECT_EQ(files.last_cause().reason,
            "a directory of the kernel's own (/proc or /sys), which takes no new files");
}

}  // namespace
}  // namespace tarnivello::platform
