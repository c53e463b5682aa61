#include "platform/posix/import_source.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/process_settings.hpp"
#include "testing/scratch_disk.hpp"
#include "testing/signal_actions.hpp"

namespace tarnivello::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using Outcome = ImportSource::Outcome;

// The source read, its quotes kept in the list.
ImportSource read(const fs::path& path, ListOptions options = {}) {
  std::vector<std::string> quotes;
  ImportSource source = read_import_source(
      path.string(), options, [&](std::string_view quote) { quotes.emplace_back(quote); });
  source.list.quotes = std::move(quotes);
  return source;
}

// More than one block of reading, the form as asked.
TEST(ImportSource, ReadsTheWholeFileAndConvertsIt) {
  testing::ScratchDirectory scratch;
  std::string text;
  for (int i = 1; i <= 20'000; ++i) text += "Quote " + std::to_string(i) + (i % 2 ? "\n" : "\r\n");
  text += "%\nLast\n";
  testing::put_file(scratch.path() / "quotes.txt", text);
  for (ListForm form : {ListForm::lines, ListForm::fortune}) {
    ImportSource source = read(scratch.path() / "quotes.txt", ListOptions{form, ListRows::kept, Characters::plain_forms, "", 100});
    ASSERT_EQ(source.outcome, Outcome::read) << source.reason;
    EXPECT_EQ(source.list.form, form);
    if (form == ListForm::lines) {
      ASSERT_EQ(source.list.quotes.size(), 20'002u);
      EXPECT_EQ(source.list.quotes[19'999], "Quote 20000");
    } else {
      // The 20,000 lines make one quote, far too tall for a screen.
      EXPECT_EQ(source.list.quotes, std::vector<std::string>{"Last"});
      EXPECT_EQ(source.list.left_out.size(), 1u);
    }
  }
}

TEST(ImportSource, FailuresGiveTheHostsWords) {
  testing::ScratchDirectory scratch;
  const fs::path& root = scratch.path();
  testing::put_file(root / "secret.txt", "hidden\n");
  ::chmod((root / "secret.txt").c_str(), 0600);
  struct Case {
    const char* what;
    fs::path path;
    std::string reason;
  };
  const Case cases[] = {
      {"nothing there", root / "missing.txt", "No such file or directory"},
      {"a directory", root, "Is a directory"},
      {"below a file", root / "secret.txt" / "x", "Not a directory"},
      // Judged by what stands at the name, never opened to be read.
      {"a character device", "/dev/zero",
       "a character device, which is not read: only a regular file, a FIFO or standard input is"},
      // Refused by its size before a byte is read: a sparse file.
      {"one byte over the limit", root / "huge.txt",
       "larger than 1 GiB, far more than any quote list needs"},
  };
  fs::resize_file((testing::put_file(root / "huge.txt", ""), root / "huge.txt"),
                  largest_import_source + 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImportSource source = read(c.path);
    EXPECT_EQ(source.outcome, Outcome::failed);
    EXPECT_EQ(source.reason, c.reason);
  }
  // Read as the process stands: a user who may not read it cannot import it.
  int status = testing::status_as_unprivileged([&] {
    ImportSource source = read(root / "secret.txt");
    return source.outcome == Outcome::failed && source.reason == "Permission denied" ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

// What a process holds open is read through the link the kernel keeps for
// it, as a shell's <(...) names it: the link names no path to walk.
TEST(ImportSource, APipeByItsLinkInProcIsRead) {
  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
  ASSERT_EQ(::write(pipe[1], "One\nTwo\n", 8), 8);
  ::close(pipe[1]);
  ListOptions lines;
  lines.form = ListForm::lines;
  ImportSource source = read("/proc/self/fd/" + std::to_string(pipe[0]), lines);
  ::close(pipe[0]);
  ASSERT_EQ(source.outcome, Outcome::read) << source.reason;
  EXPECT_EQ(source.list.quotes, (std::vector<std::string>{"One", "Two"}));
}

// A terminal named as the source is refused as a device, and the run does
// not take it as its controlling terminal on the way.
TEST(ImportSource, ATerminalIsNeverTakenAsTheControllingOne) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminal here";
  }
  const std::string terminal = ::ptsname(master);
  testing::DefaultSignalActions defaults{SIGCHLD};  // or the child is never waited for
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setsid();  // no controlling terminal: the first terminal opened would become it
    ImportSource source = read(terminal);
    bool refused = source.outcome == Outcome::failed &&
                   source.reason.starts_with("a character device, which is not read");
    int tty = ::open("/dev/tty", O_RDONLY | O_NOCTTY);
    ::_exit(refused && tty < 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A pipe whose writer stays silent would be read for ever; a signal ends
// the wait, and one noted before the reading ends it at once.
TEST(ImportSource, ATerminationSignalBreaksOffTheReading) {
  testing::DefaultSignalActions defaults{SIGTERM};
  testing::ScratchDirectory scratch;
  const fs::path fifo = scratch.path() / "silent";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int writer = ::open(fifo.c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  {
    ProcessSettings process;
    std::thread signaller([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ::kill(::getpid(), SIGTERM);
    });
    auto start = std::chrono::steady_clock::now();
    ImportSource source = read(fifo);
    auto waited = std::chrono::steady_clock::now() - start;
    signaller.join();
    EXPECT_EQ(source.outcome, Outcome::interrupted);
    EXPECT_EQ(arrived_signal(), SIGTERM);
    EXPECT_LT(waited, std::chrono::seconds(5));
  }
  {
    testing::put_file(scratch.path() / "quotes.txt", "One\n");
    ProcessSettings process;
    ::raise(SIGTERM);
    ImportSource source = read(scratch.path() / "quotes.txt");
    EXPECT_EQ(source.outcome, Outcome::interrupted);
  }
  ::close(writer);
}

// What is read, by the encoding named or by the byte-order mark.
TEST(ImportSource, OtherEncodingsAreReadAsUtf8First) {
  testing::ScratchDirectory scratch;
  const fs::path file = scratch.path() / "quotes.txt";
  struct Case {
    const char* what;
    std::string bytes;
    std::string encoding;  // as named
    std::vector<std::string> quotes;
    std::string read_as;
  };
  const Case cases[] = {
      {"UTF-16LE with its mark", "\xFF\xFEH\0\xE9\0\n\0%\0\n\0O\0k\0\n\0"s, "",
       {"H\x82", "Ok"}, "UTF-16"},
      {"UTF-16BE with its mark", "\xFE\xFF\0H\0\xE9\0\r\0\n\0O\0k"s, "", {"H\x82", "Ok"},
       "UTF-16"},
      {"UTF-8 named, a mark of UTF-16 still wins", "\xFF\xFEO\0k\0"s, "utf-8", {"Ok"},
       "UTF-16"},
      {"latin1", "Caf\xE9 \xFC" "ber\n", "latin1", {"Caf\x82 \x81" "ber"}, "latin1"},
      {"cp1252's curly quotes", "\x93so\x94 \x85\n", "CP1252", {"\"so\" ..."}, "CP1252"},
      {"cp850 is near code page 437", "\x82t\xBD\n", "cp850", {"\x82t\x9B"}, "cp850"},
      {"koi8-r: Cyrillic in its Latin form", "\xF0\xD2\xC9\n\nok\n", "koi8-r", {"Pri", "ok"},
       "koi8-r"},
      {"UTF-8 named as such", "\xC3\xA9\n", "UTF8", {"\x82"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::put_file(file, c.bytes);
    ListOptions options;
    options.encoding = c.encoding;
    ImportSource source = read(file, options);
    ASSERT_EQ(source.outcome, Outcome::read) << source.reason;
    EXPECT_EQ(source.list.quotes, c.quotes);
    EXPECT_EQ(source.encoding, c.read_as);
    EXPECT_EQ(source.not_text, "");
  }
}

TEST(ImportSource, BytesThatAreNoneOfTheEncodingAreOneQuotesFault) {
  testing::ScratchDirectory scratch;
  const fs::path file = scratch.path() / "quotes.txt";
  // 0x81 is no character of code page 1252; a lone surrogate none of UTF-16.
  testing::put_file(file, "a\x81z\nfine\nb\x81\n");
  ListOptions options;
  options.encoding = "cp1252";
  ImportSource source = read(file, options);
  EXPECT_EQ(source.list.quotes, std::vector<std::string>{"fine"});
  ASSERT_EQ(source.list.left_out.size(), 2u);
  EXPECT_EQ(source.list.left_out[0].column, 2u);
  EXPECT_EQ(source.list.left_out[0].why,
            "a byte sequence that is not cp1252; the quote is left out");
  EXPECT_EQ(source.not_text, "is cp1252 its encoding? Name another with --import-encoding=NAME");

  testing::put_file(file, "\xFF\xFEo\0\x00\xD8k\0\n\0n\0e\0x\0t\0"s);
  source = read(file);
  EXPECT_EQ(source.list.quotes, std::vector<std::string>{"next"});
  ASSERT_EQ(source.list.left_out.size(), 1u);
  EXPECT_EQ(source.list.left_out[0].column, 2u);
}

// More than a tenth of the quotes not text: what the bytes look like.
TEST(ImportSource, InputThatIsNotUtf8TextIsToldWhatItLooksLike) {
  testing::ScratchDirectory scratch;
  const fs::path file = scratch.path() / "quotes.txt";
  std::string random;
  std::uint32_t state = 12345;
  for (int i = 0; i < 100'000; ++i) {
    state = state * 1103515245 + 12345;
    random += static_cast<char>(state >> 24);
  }
  std::string latin1;
  for (int i = 0; i < 100; ++i) latin1 += i % 5 == 0 ? "Gr\xFC\xDF" "e\n" : "Hallo\n";
  std::string nine_good_one_bad = "1\n2\n3\n4\n5\n6\n7\n8\n9\n\xE9\n";
  struct Case {
    const char* what;
    std::string bytes;
    std::string looks_like;  // its start; empty: not refused
  };
  const Case cases[] = {
      {"UTF-16LE without its mark", "H\0i\0\n\0t\0h\0e\0r\0e\0\n\0"s,
       "it looks like UTF-16 without a byte-order mark: name its encoding, "
       "--import-encoding=UTF-16LE"},
      {"UTF-16BE without its mark", "\0H\0i\0\n\0t\0h\0e\0r\0e\0\n"s,
       "it looks like UTF-16 without a byte-order mark: name its encoding, "
       "--import-encoding=UTF-16BE"},
      {"random bytes", random, "it does not look like text: "},
      {"Latin-1, a fifth of its quotes", latin1,
       "it looks like text in an 8-bit encoding, not UTF-8: name its encoding with "
       "--import-encoding=NAME"},
      {"a tenth is not more than a tenth", nine_good_one_bad, ""},
      {"one bad quote of one", "\xE9\n", "it looks like text in an 8-bit encoding"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::put_file(file, c.bytes);
    ImportSource source = read(file);
    ASSERT_EQ(source.outcome, Outcome::read);
    EXPECT_EQ(mostly_not_text(source.list), !c.looks_like.empty());
    EXPECT_TRUE(source.not_text.starts_with(c.looks_like)) << source.not_text;
    EXPECT_EQ(source.not_text.empty(), c.looks_like.empty()) << source.not_text;
  }
}

TEST(ImportSource, EncodingsKnown) {
  for (const char* name : {"latin1", "ISO-8859-15", "cp1252", "CP850", "koi8-r", "UTF-16",
                           "utf-8", "utf_8"}) {
    EXPECT_TRUE(encoding_known(name)) << name;
  }
  for (const char* name : {"", "klingon", "latin1//TRANSLIT", "/etc/passwd"}) {
    EXPECT_FALSE(encoding_known(name)) << name;
  }
}

}  // namespace
}  // namespace tarnivello::platform
