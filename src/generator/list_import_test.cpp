#include "generator/list_import.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/host/fakes/fake_terminal.hpp"
#include "platform/host/fakes/memory_file_system.hpp"
#include "platform/host/fixed_clock.hpp"

namespace tarnivello {
namespace {

using platform::HostError;

constexpr char old_list[] = "Old one\r\nOld two\r\n";

struct ImportOnFakes {
  platform::MemoryFileSystem files;
  platform::FakeTerminal terminal;
  platform::FixedClock clock;
  platform::Host host{files, terminal, clock};

  ImportOnFakes() {
    files.set_current_directory("/BBS");
    terminal.output_console = false;
    terminal.input_console = false;
  }
};

ImportedList list_of(std::vector<Text> quotes, std::size_t left_out = 0,
                     std::string source = "quotes.txt") {
  ImportedList list{std::move(source), std::move(quotes), {}};
  for (std::size_t i = 0; i < left_out; ++i) {
    list.left_out.push_back({i + 2, 5, "U+20AC (\xE2\x82\xAC) has no code page 437 form; "
                                       "the quote is left out"});
  }
  return list;
}

TEST(ListImport, WritesTheListWholeWithCrLfEnds) {
  ImportOnFakes run;
  run.files.add_file("/BBS/QUOTES.BBS", old_list);
  int status = import_list(run.host, list_of({"One", "Caf\x82 \xAB"}, 1), true);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(run.files.contents("/BBS/QUOTES.BBS"), "One\r\nCaf\x82 \xAB\r\n");
  EXPECT_EQ(run.terminal.output, "QUOTES.BBS: 2 quotes from quotes.txt, 1 left out\n");
  EXPECT_EQ(run.terminal.diagnostics,
            (std::vector<std::string>{
                "tarnivello: warning: quotes.txt:2:5: U+20AC (\xE2\x82\xAC) has no code page 437 "
                "form; the quote is left out",
                "tarnivello: 2 quotes written to /BBS/QUOTES.BBS"}));
  // Nothing else: no banner drawn, no TN.CFG needed, and the terminal put back.
  EXPECT_EQ(run.terminal.presents, 0);
  EXPECT_EQ(run.terminal.restores, 1);
  EXPECT_EQ(run.files.open_handles(), 0);
}

TEST(ListImport, TheSummaryCounts) {
  struct Case {
    std::size_t quotes;
    std::size_t left_out;
    std::string source;
    std::string summary;
    std::size_t plain = 0;
  };
  const Case cases[] = {
      {1, 0, "fortunes", "QUOTES.BBS: 1 quote from fortunes\n"},
      {2, 0, "fortunes", "QUOTES.BBS: 2 quotes from fortunes\n"},
      {1, 1, "standard input", "QUOTES.BBS: 1 quote from standard input, 1 left out\n"},
      {3, 2, "/usr/share/games/fortunes/riddles",
       "QUOTES.BBS: 3 quotes from /usr/share/games/fortunes/riddles, 2 left out\n"},
      {1, 0, "odd\x1b]0;name\a.txt", "QUOTES.BBS: 1 quote from odd\\x1b]0;name\\x07.txt\n"},
      {1, 0, "ru", "QUOTES.BBS: 1 quote from ru, 1 with plain forms\n", 1},
      {5, 1, "brasil", "QUOTES.BBS: 5 quotes from brasil, 3 with plain forms, 1 left out\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.summary);
    ImportOnFakes run;
    std::vector<Text> quotes(c.quotes, "A quote");
    ImportedList list = list_of(quotes, c.left_out, c.source);
    list.plain = c.plain;
    EXPECT_EQ(import_list(run.host, list), 0);
    EXPECT_EQ(run.terminal.output, c.summary);
    EXPECT_EQ(run.terminal.diagnostics.size(), c.left_out);
  }
}

TEST(ListImport, NoQuoteLeftKeepsTheOldList) {
  struct Case {
    std::size_t left_out;
    std::string line;
  };
  const Case cases[] = {
      {0, "tarnivello: quotes.txt: no quote to import; QUOTES.BBS is kept as it was"},
      {2, "tarnivello: quotes.txt: no quote to import, 2 left out; QUOTES.BBS is kept as it was"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ImportOnFakes run;
    run.files.add_file("/BBS/QUOTES.BBS", old_list);
    EXPECT_EQ(import_list(run.host, list_of({}, c.left_out)), 1);
    EXPECT_EQ(run.files.contents("/BBS/QUOTES.BBS"), old_list);
    EXPECT_EQ(run.terminal.output, "");
    ASSERT_EQ(run.terminal.diagnostics.size(), c.left_out + 1);
    EXPECT_EQ(run.terminal.diagnostics.back(), c.line);
  }
}

// A failure anywhere on the way (the open, a write, the commit) or a
// termination signal leaves the old list, one line on standard error and
// nothing on standard output: no failure report.
TEST(ListImport, EveryOtherRoadOutKeepsTheOldList) {
  using Fakes = platform::MemoryFileSystem;
  struct Case {
    const char* what;
    void (*arrange)(Fakes& files, platform::FakeTerminal& terminal);
    int status;
    std::string line_start;
  };
  const Case cases[] = {
      {"the open refused",
       [](Fakes& files, platform::FakeTerminal&) { files.fail_open = HostError::access_denied; },
       1, "tarnivello: Path/File access error (75) at 1B58:0010: /BBS/QUOTES.BBS"},
      {"the disk full",
       [](Fakes& files, platform::FakeTerminal&) { files.space_left = 1000; },
       1, "tarnivello: Disk full (61) at 1B58:0018: /BBS/QUOTES.BBS"},
      {"the commit failed",
       [](Fakes& files, platform::FakeTerminal&) { files.fail_commit = HostError::io_error; },
       1, "tarnivello: Device I/O error (57) at 1B58:0020: /BBS/QUOTES.BBS"},
      {"a termination signal",
       [](Fakes&, platform::FakeTerminal& terminal) { terminal.signal = SIGTERM; },
       128 + SIGTERM, "tarnivello: ended by signal 15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImportOnFakes run;
    run.files.add_file("/BBS/QUOTES.BBS", old_list);
    c.arrange(run.files, run.terminal);
    std::vector<Text> quotes(200, std::string(40, 'q'));  // more than one block
    EXPECT_EQ(import_list(run.host, list_of(quotes)), c.status);
    EXPECT_EQ(run.files.contents("/BBS/QUOTES.BBS"), old_list);
    EXPECT_EQ(run.terminal.output, "");
    ASSERT_EQ(run.terminal.diagnostics.size(), 1u);
    EXPECT_EQ(run.terminal.diagnostics[0].rfind(c.line_start, 0), 0u)
        << run.terminal.diagnostics[0];
    EXPECT_EQ(run.files.open_handles(), 0);
  }
}

TEST(ListImport, TheNameIsFoundAsARunFindsIt) {
  // Spelt otherwise, the list keeps its spelling; a link at the name is
  // replaced by the list and what it named stays as it was.
  ImportOnFakes run;
  run.files.add_file("/BBS/quotes.bbs", old_list);
  ASSERT_EQ(import_list(run.host, list_of({"New"})), 0);
  EXPECT_EQ(run.files.names_in("/BBS"), std::vector<std::string>{"quotes.bbs"});
  EXPECT_EQ(run.files.contents("/BBS/quotes.bbs"), "New\r\n");

  ImportOnFakes linked;
  linked.files.add_directory("/ELSE");
  linked.files.add_file("/ELSE/LIST", old_list);
  linked.files.add_link("/BBS/QUOTES.BBS", "/ELSE/LIST");
  ASSERT_EQ(import_list(linked.host, list_of({"New"})), 0);
  EXPECT_FALSE(linked.files.is_link("/BBS/QUOTES.BBS"));
  EXPECT_EQ(linked.files.contents("/BBS/QUOTES.BBS"), "New\r\n");
  EXPECT_EQ(linked.files.contents("/ELSE/LIST"), old_list);
}

}  // namespace
}  // namespace tarnivello
