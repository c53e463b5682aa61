/*
 * Runs the import against an in-memory file system and a recording terminal, and compares the list
 * file, the summary and the diagnostics word for word. Most tests describe their sources as data
 * and pass them to import_list, which makes the calls in the order begin, write, add, finish. Two
 * tests drive ListImport directly, one to give counts of its own and one to refuse a source
 * halfway. The fakes are built afresh for each import, so no files or messages carry over.
 */
#include "generator/list_import.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "platform/host/fakes/fake_terminal.hpp"
#include "platform/host/fakes/memory_file_system.hpp"
#include "platform/host/fixed_clock.hpp"

namespace tarnivello {
namespace {

using platform::HostError;

// Lines no test imports, so finding them unchanged shows that the old list was kept.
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

// One source of these quotes, with that many left out for a character
// without a form, imported as the top layer imports it.
struct Source {
  // The tests fill these fields by position, so their order matters: {{"a"}, 7, "first"} is one
  // quote, 7 left out and the name.
  std::vector<Text> quotes;
  std::size_t left_out = 0;
  std::string name = "quotes.txt";
  LeftOutReason reason = LeftOutReason::no_form;
  std::size_t plain = 0;  // of the quotes, those with plain forms
};

int import_list(platform::Host& host, const std::vector<Source>& sources, bool verbose = false) {
  ListImport import(host, verbose);
  // finish is called even when the open failed, because it gives the status kept by begin.
  if (!import.begin()) return import.finish();
  for (const Source& source : sources) {
    SourceTally tally;
    for (const Text& quote : source.quotes) import.write(quote);
    tally.written = source.quotes.size();
    tally.plain_forms = source.plain;
    tally.left_out[static_cast<std::size_t>(source.reason)] = source.left_out;
    // Lists at most ten, while the tally above carries the full count. Line numbers run from 2, so
    // the first warning reads 2:5.
    for (std::size_t i = 0; i < std::min<std::size_t>(source.left_out, warnings_per_reason); ++i) {
      tally.listed.push_back({i + 2, 5,
                              "U+20AC (\xE2\x82\xAC) has no code page 437 form; "
                              "the quote is left out",
                              source.reason});
    }
    import.add(source.name, tally);
  }
  return import.finish();
}

std::vector<Source> list_of(std::vector<Text> quotes, std::size_t left_out = 0,
                            std::string source = "quotes.txt") {
  return {Source{std::move(quotes), left_out, std::move(source)}};
}

TEST(ListImport, WritesTheListWholeWithCrLfEnds) {
  ImportOnFakes run;
  run.files.add_file("/BBS/QUOTES.BBS", old_list);
  // The last argument turns on the verbose line, and the quote's bytes above 0x7F must reach the
  // file unchanged.
  int status = import_list(run.host, list_of({"One", "Caf\x82 \xAB"}, 1), true);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(run.files.contents("/BBS/QUOTES.BBS"), "One\r\nCaf\x82 \xAB\r\n");
  EXPECT_EQ(run.terminal.output, "QUOTES.BBS: 2 quotes from quotes.txt; 1 left out: 1 for a character without a "
            "code page 437 form\n");
  // The order is fixed: add tells the warning, and finish the verbose line after the commit.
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
    // Last and defaulted, so that only the cases about plain forms need to give it.
    std::size_t plain = 0;
  };
  // The name with an escape character and a bell must come out as visible \x1b and \x07: add puts
  // the name through one_line_text before keeping it, and the summary uses the kept one.
  const Case cases[] = {
      {1, 0, "fortunes", "QUOTES.BBS: 1 quote from fortunes\n"},
      {2, 0, "fortunes", "QUOTES.BBS: 2 quotes from fortunes\n"},
      {1, 1, "standard input",
       "QUOTES.BBS: 1 quote from standard input; 1 left out: 1 for a character without a code "
       "page 437 form\n"},
      {3, 2, "/usr/share/games/fortunes/riddles",
       "QUOTES.BBS: 3 quotes from /usr/share/games/fortunes/riddles; 2 left out: 2 for a "
       "character without a code page 437 form\n"},
      {1, 0, "odd\x1b]0;name\a.txt", "QUOTES.BBS: 1 quote from odd\\x1b]0;name\\x07.txt\n"},
      {1, 0, "ru", "QUOTES.BBS: 1 quote from ru (1 with plain forms)\n", 1},
      {5, 1, "brasil",
       "QUOTES.BBS: 5 quotes from brasil (3 with plain forms); 1 left out: 1 for a character "
       "without a code page 437 form\n",
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.summary);
    ImportOnFakes run;
    std::vector<Text> quotes(c.quotes, "A quote");
    std::vector<Source> list = list_of(quotes, c.left_out, c.source);
    list[0].plain = c.plain;
    EXPECT_EQ(import_list(run.host, list), 0);
    EXPECT_EQ(run.terminal.output, c.summary);
    // Each case leaves out fewer than ten and is not verbose, so the diagnostics are the warnings
    // alone.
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
    // One warning for each quote left out, then the cause, which is why back() is compared.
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
  // The offset in a line tells which step failed: 0010 is the open in begin, 0018 the write in
  // flush, 0020 the close in finish; 1B58 is import_segment. The signal gives the status 128 + 15
  // = 143.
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
    // Each quote takes 42 bytes with its CR LF, 8400 in all: more than the 1000 bytes of the
    // full-disk case, yet under the 262144 at which write flushes, so the lines are handed over in
    // finish.
    std::vector<Text> quotes(200, std::string(40, 'q'));  // more than one block
    EXPECT_EQ(import_list(run.host, list_of(quotes)), c.status);
    EXPECT_EQ(run.files.contents("/BBS/QUOTES.BBS"), old_list);
    EXPECT_EQ(run.terminal.output, "");
    // status_ is no longer exit_done, so finish tells neither a summary nor a missing quote; only
    // the line told when the run ended is left.
    ASSERT_EQ(run.terminal.diagnostics.size(), 1u);
    // rfind from position 0 gives 0 only when the line starts with the expected text; whatever
    // follows is not compared.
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
  // A second entry here would mean the list was written under another spelling beside the old one.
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

// Ten warnings of a reason in all, over every source, then how many more;
// the summary counts them all, by reason, and the quotes wrapped.
TEST(ListImport, AtMostTenWarningsOfAReason) {
  ImportOnFakes run;
  std::vector<Source> sources = {{{"a"}, 7, "first"},
                                 {{"b"}, 6, "second"},
                                 {{"c"}, 3, "third", LeftOutReason::too_tall}};
  EXPECT_EQ(import_list(run.host, sources), 0);
  EXPECT_EQ(run.files.contents("/BBS/QUOTES.BBS"), "a\r\nb\r\nc\r\n");
  std::vector<std::string> told = run.terminal.diagnostics;
  // The first two sources share a reason: 7 warnings from the first, then 3 of the second's 6. The
  // third has a reason of its own and tells its 3, and one line gives the rest: 14.
  ASSERT_EQ(told.size(), 14u);
  for (std::size_t i = 0; i < 7; ++i) EXPECT_TRUE(told[i].starts_with("tarnivello: warning: first:"));
  for (std::size_t i = 7; i < 10; ++i) {
    EXPECT_TRUE(told[i].starts_with("tarnivello: warning: second:")) << told[i];
  }
  for (std::size_t i = 10; i < 13; ++i) {
    EXPECT_TRUE(told[i].starts_with("tarnivello: warning: third:")) << told[i];
  }
  // 13 counted less the 10 told leaves 3. The third source's reason stays at 3 and gets no such
  // line.
  EXPECT_EQ(told[13],
            "tarnivello: warning: 3 more left out for a character without a code page 437 form");
  EXPECT_EQ(run.terminal.output,
            "QUOTES.BBS: 3 quotes from 3 sources; 16 left out: 13 for a character without a "
            "code page 437 form, 3 as too tall for the screen\n");
}

TEST(ListImport, TheSummaryNamesQuotesWrappedAndWithPlainForms) {
  ImportOnFakes run;
  ListImport import(run.host, false);
  ASSERT_TRUE(import.begin());
  import.write("x");
  // These counts do not match the one quote written above, as the summary is taken from the tally
  // and not from the lines.
  SourceTally tally;
  tally.written = 12;
  tally.wrapped = 5;
  tally.plain_forms = 2;
  import.add("fortunes", tally);
  EXPECT_EQ(import.finish(), 0);
  EXPECT_EQ(run.terminal.output,
            "QUOTES.BBS: 12 quotes from fortunes (5 wrapped, 2 with plain forms)\n");
}

// A source found to be no text after some of its quotes were written:
// the list written so far is dropped.
TEST(ListImport, ARefusalKeepsTheOldList) {
  ImportOnFakes run;
  run.files.add_file("/BBS/QUOTES.BBS", old_list);
  ListImport import(run.host, false);
  ASSERT_TRUE(import.begin());
  // At 23 bytes a line this is 460000 bytes, so one block of 262154 has already gone to the writer
  // and the rest is still pending when the refusal comes.
  for (int i = 0; i < 20000; ++i) import.write("Half a list of quotes");
  EXPECT_EQ(import.refuse("data.bin", "9 of 10 quotes are not text in UTF-8; it does not look "
                                      "like text"),
            1);
  EXPECT_EQ(run.files.contents("/BBS/QUOTES.BBS"), old_list);
  EXPECT_EQ(run.terminal.output, "");
  EXPECT_EQ(run.terminal.diagnostics,
            std::vector<std::string>{"tarnivello: data.bin: 9 of 10 quotes are not text in "
                                     "UTF-8; it does not look like text; QUOTES.BBS is kept as "
                                     "it was"});
  EXPECT_EQ(run.files.open_handles(), 0);
  // No partly written file may stay beside the old list.
  EXPECT_EQ(run.files.names_in("/BBS"), std::vector<std::string>{"QUOTES.BBS"});
}

}  // namespace
}  // namespace tarnivello
