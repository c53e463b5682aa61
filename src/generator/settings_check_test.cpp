/*
 * Checks the text and count that check_report() gives for a TN.CFG and a QUOTES.BBS held on an
 * in-memory disk. The tests build the two files from settings() and string literals, place them
 * with a fresh Fixture, run the check and compare either whole finding lines, picked out by
 * findings_of(), or single lines of the report. Messages are compared word for word, so a change
 * of wording in the checker has to be made here too. Two tests also add up the bytes the check
 * asked the file system for, which keeps huge files from being read in full. check_files(), with
 * its console output and exit code, is not run here.
 */
#include "generator/settings_check.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "generator/setup_dialogue.hpp"
#include "platform/host/fakes/memory_file_system.hpp"
#include "testing/control_codes.hpp"

namespace tarnivello {
namespace {

std::string settings(const std::string& directory, const std::string& saying,
                     const std::vector<std::string>& slots = {"1", "10", "12", "15", "2", "13",
                                                              "15", "12", "11"},
                     const std::string& end = "\r\n") {
  // Converting the first operand to std::string makes each + after it a string concatenation
  // rather than arithmetic on pointers.
  std::string file = std::string(reserved_line_1) + end + reserved_line_2 + end + directory +
                     end + saying + end;
  for (const std::string& slot : slots) file += slot + end;
  return file;
}

// The pair that gives no finding. A test that looks into one of the files passes the good one for
// the other, so that whatever is reported comes from the file under test. C:\OUT stands for /OUT,
// which Fixture creates.
const std::string good_settings = settings("C:\\OUT", "Here is your quote of the day :");
const std::string good_list = "First\r\nSecond\r\n";

// A small disk with the board's directory, an output directory and the two files. A null pointer
// leaves a file out, which is not the same as a pointer to an empty string: that gives a file of
// no bytes, reported as an empty list rather than a missing one. The last test empties its string
// once the fixture is built, so the file system must hold bytes of its own.
struct Fixture {
  platform::MemoryFileSystem files;
  Fixture(const std::string* tn_cfg, const std::string* list) {
    // The check looks for both files in the current directory, so this has to match the paths they
    // are added under. A relative output directory such as ..\board\text starts from here too.
    files.set_current_directory("/BBS");
    files.add_directory("/OUT");
    if (tn_cfg) files.add_file("/BBS/TN.CFG", *tn_cfg);
    if (list) files.add_file("/BBS/QUOTES.BBS", *list);
  }
};

// The lines of the report that are findings (FILE[:LINE]: level: ...).
std::vector<std::string> findings_of(const std::string& text) {
  // Walks the report line by line and keeps the lines that name a file. The report has to end in a
  // line feed, as the checks on its last line expect: end + 1 is then text.size() and the loop
  // stops.
  std::vector<std::string> found;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    // The colon is what tells a finding from the plain line "QUOTES.BBS holds 2 lines". A
    // "QUOTES.BBS: note:" line passes as well although the report does not count it, so the size
    // of this result can differ from report.findings.
    if (line.starts_with("TN.CFG:") || line.starts_with("QUOTES.BBS:")) found.push_back(line);
    start = end + 1;
  }
  return found;
}

TEST(Check, NothingFoundInGoodFiles) {
  Fixture f(&good_settings, &good_list);
  CheckReport report = check_report(f.files);
  EXPECT_EQ(report.findings, 0);
  // The summary must be the last line. Streaming the report into the assertion prints it whole
  // when the test fails.
  EXPECT_TRUE(report.text.ends_with("Nothing found.\n")) << report.text;
  // How TN.CFG reads: each field, escaped, colours by name.
  EXPECT_NE(report.text.find("   4  the saying                                     "
                             "\"Here is your quote of the day :\"\n"),
            std::string::npos)
      << report.text;
  // Slot 9 is the last of the default slots, 11, and is shown under its file line, 13. The run of
  // blanks is part of the table's column layout, so a changed column width breaks this comparison.
  EXPECT_NE(report.text.find("  13  colour slot 9 (the key sign)                   11 light cyan\n"),
            std::string::npos)
      << report.text;
  EXPECT_NE(report.text.find("The screens go to /OUT\n"), std::string::npos);
  EXPECT_NE(report.text.find("QUOTES.BBS holds 2 lines\n"), std::string::npos);
}

// Each finding from a small fixture.
TEST(Check, EachFindingFromASmallFixture) {
  // One pair of files and the exact findings expected from it. An empty findings list matters as
  // much as a full one: it says that the input looks odd but must not be flagged.
  struct Case {
    const char* what;
    std::string tn_cfg;
    std::string list;
    std::vector<std::string> findings;
  };
  // One column more than the 79 a line may have. In the longer cases 80 a's, a blank and 79 b's
  // fill 161 columns, so the second row ends at column 160 on a b. With " c" after them column 161
  // is not a letter and the line merely runs on; with "cd" there is a letter on both sides of the
  // break and it wraps mid-word.
  const std::string wide(80, 'w');
  const Case cases[] = {
      {"a comma in the saying moves every later setting", settings("C:\\OUT", "Hello, caller"),
       good_list,
       {"TN.CFG:4: warning: colour slot 1 (the title-box frame) is read from line 4, not line 5: "
        "a comma (or a blank after a number) ends the value before it on that line, and every "
        "later setting moves one place; write it as \"Hello, caller\" or tarnivello --set "
        "saying='Hello, caller'",
        "TN.CFG:4: warning: colour slot 1 (the title-box frame) reads as 0, not a colour from 1 "
        "to 15: its piece keeps the colour before it"}},
      {"two numbers on a colour line",
       settings("C:\\OUT", "Hi", {"1", "10 3", "12", "15", "2", "13", "15", "12", "11"}),
       good_list,
       {"TN.CFG:6: warning: colour slot 3 (the author) is read from line 6, not line 7: a comma "
        "(or a blank after a number) ends the value before it on that line, and every later "
        "setting moves one place; keep one number on line 6 (tarnivello --set "
        "title-colour=\u2026 writes it so)"}},
      // The README's old sed recipe in a UTF-8 locale: .* stops at a code
      // page 437 byte, and a CR stands inside line 4, before the old tail.
      {"a CR inside the saying's line",
       settings("C:\\OUT", "Hello caller\r\x82 time"), good_list,
       {"TN.CFG:4: warning: colour slot 1 (the title-box frame) is read from line 4, not line 5: "
        "a CR inside line 4 ends the value before it there, and every later setting moves; "
        "LC_ALL=C sed -i '4s/\\r\\(.\\)/\\1/g' TN.CFG takes the CR out",
        "TN.CFG:4: warning: colour slot 1 (the title-box frame) reads as 0, not a colour from 1 "
        "to 15: its piece keeps the colour before it",
        "TN.CFG:4: warning: colour slot 2 (the title) reads as 0, not a colour from 1 to 15: its "
        "piece keeps the colour before it"}},
      // A file of CRs alone reads as the dialogue's: nothing is moved.
      {"CR line ends alone", settings("C:\\OUT", "Hi", {"1", "10", "12", "15", "2", "13", "15",
                                                        "12", "11"}, "\r"),
       good_list, {}},
      // Each place where a shift starts, and only those: the words of a
      // saying read as colours follow from the comma before.
      {"a comma in the directory, then a blank on a colour line",
       settings("C:\\OUT, x", "Three words here", {"1", "10", "12", "15", "2 4", "13", "15", "12",
                                                    "11"}),
       good_list,
       {"TN.CFG:3: warning: the saying is read from line 3, not line 4: a comma (or a blank after "
        "a number) ends the value before it on that line, and every later setting moves one "
        "place; write it as \"C:\\OUT, x\" or tarnivello --set directory='C:\\OUT, x'",
        "TN.CFG:9: warning: colour slot 9 (the key sign) is read from line 9, not line 13: a comma "
        "(or a blank after a number) ends the value before it on that line, and every later "
        "setting moves one place; keep one number on line 9 (tarnivello --set "
        "saying-colour=\u2026 writes it so)",
        "TN.CFG:4: warning: colour slot 1 (the title-box frame) reads as 0, not a colour from 1 "
        "to 15: its piece keeps the colour before it",
        "TN.CFG:4: warning: colour slot 2 (the title) reads as 0, not a colour from 1 to 15: its "
        "piece keeps the colour before it",
        "TN.CFG:4: warning: colour slot 3 (the author) reads as 0, not a colour from 1 to 15: its "
        "piece keeps the colour before it"}},
      {"colours outside 1 to 15 (the unused slot aside)",
       settings("C:\\OUT", "Hi", {"0", "16", "1.5", "15", "2", "13", "99", "12", "11"}), good_list,
       {"TN.CFG:5: warning: colour slot 1 (the title-box frame) reads as 0, not a colour from 1 "
        "to 15: its piece keeps the colour before it",
        "TN.CFG:6: warning: colour slot 2 (the title) reads as 16, not a colour from 1 to 15: its "
        "piece keeps the colour before it",
        "TN.CFG:7: warning: colour slot 3 (the author) reads as 1.5, not a colour from 1 to 15: "
        "its piece keeps the colour before it"}},
      {"a saying wider than a row", settings("C:\\OUT", std::string(81, 's')), good_list,
       {"TN.CFG:4: warning: the saying is 81 columns wide, wider than the 80 of a screen row"}},
      {"a missing output directory", settings("C:\\NONE", "Hi"), good_list,
       {"TN.CFG:3: warning: the output directory \"C:\\\\NONE\" (/NONE) is missing: a run fails "
        "there and asks the setup questions"}},
      {"an output directory that is a file", settings("C:\\BBS\\QUOTES.BBS", "Hi"), good_list,
       {"TN.CFG:3: warning: the output directory \"C:\\\\BBS\\\\QUOTES.BBS\" (/BBS/QUOTES.BBS) "
        "is not a directory"}},
      {"an output directory that makes no name", settings("C:\\A.B.C", "Hi"), good_list,
       {"TN.CFG:3: warning: the output directory \"C:\\\\A.B.C\" makes no usable name: Bad file "
        "name: C:\\A.B.C\\QUOTE.ANS: a part of the name holds two points"}},
      {"LF line ends in TN.CFG",
       settings("C:\\OUT", "Hi", {"1", "10", "12", "15", "2", "13", "15", "12", "11"}, "\n"),
       good_list,
       {"TN.CFG:1: error: Input past end of file: its lines end in LF alone, and TN.CFG needs CR "
        "LF line ends (LC_ALL=C sed -i 's/\\r*$/\\r/' TN.CFG mends them); so the file ends at "
        "line 1, before the value of line 2, the reserved number (a run asks the setup "
        "questions)"}},
      {"TN.CFG that ends early", good_settings.substr(0, good_settings.size() - 4), good_list,
       {"TN.CFG:13: error: Input past end of file: the file ends at line 13, before the value of "
        "line 13, colour slot 9 (the key sign) (a run asks the setup questions)"}},
      {"an LF-only list", good_settings, "One\nTwo\nThree\n",
       {"QUOTES.BBS:1: warning: its lines end in LF alone, which ends no line: the whole list is "
        "one quote (sed 's/$/\\r/' converts it)"}},
      {"an LF inside a line", good_settings, "One\nmore\r\nTwo\r\n",
       {"QUOTES.BBS:1: warning: an LF without CR, which does not end the quote"}},
      {"LF CR inside a line is a row break: no finding, each row judged alone", good_settings,
       "Roses\n\r  are red\n\r\n\r" + std::string(79, 'r') + "\n\r" + std::string(79, 'r') +
           "\r\n",
       {}},
      {"a row after LF CR wider than 79, an LF before LF CR alone", good_settings,
       "Short\n\r" + wide + "\r\nA\n\n\rB\r\nC\n",
       {"QUOTES.BBS:1: warning: 80 columns, wider than 79 columns: it runs onto the next row of "
        "an 80-column screen",
        "QUOTES.BBS:2: warning: an LF without CR, which does not end the quote",
        "QUOTES.BBS:3: warning: an LF without CR, which does not end the quote"}},
      // Mid-word only where the 80th column and the 81st hold a word's
      // letters, in the first row or a later one.
      {"a wide line that ends at the 80th column", good_settings, "Short\r\n" + wide + "\r\n",
       {"QUOTES.BBS:2: warning: 80 columns, wider than 79 columns: it runs onto the next row of "
        "an 80-column screen"}},
      {"a wide line broken inside a word", good_settings,
       std::string(79, 'a') + " bc\r\n" + std::string(78, 'a') + " bc\r\n",
       {"QUOTES.BBS:1: warning: 82 columns, wider than 79 columns: it runs onto the next row of "
        "an 80-column screen",
        "QUOTES.BBS:2: warning: 81 columns, wider than 79 columns: it wraps mid-word on an "
        "80-column screen"}},
      {"a wide line broken at a blank", good_settings,
       std::string(80, 'a') + " " + std::string(79, 'b') + " c\r\n" + std::string(80, 'a') +
           " " + std::string(79, 'b') + "cd\r\n",
       {"QUOTES.BBS:1: warning: 162 columns, wider than 79 columns: it runs onto the next row of "
        "an 80-column screen",
        "QUOTES.BBS:2: warning: 162 columns, wider than 79 columns: it wraps mid-word on an "
        "80-column screen"}},
      {"empty lines", good_settings, "One\r\n\r\nTwo\r\n\r\n",
       {"QUOTES.BBS:2: warning: an empty line: picking it shows an empty quote",
        "QUOTES.BBS:4: warning: an empty line: picking it shows an empty quote"}},
      {"control bytes and escapes", good_settings, "Be\x07l\r\n\x1b]0;title\x07\r\n",
       {"QUOTES.BBS:1: warning: a control byte, which a caller's terminal acts on",
        "QUOTES.BBS:2: warning: a control byte, which a caller's terminal acts on",
        "QUOTES.BBS:2: warning: an escape sequence, which a caller's terminal acts on"}},
      {"a NUL", good_settings, std::string("a\0b\r\n", 5),
       {"QUOTES.BBS:1: warning: a NUL byte, which a run drops"}},
      {"byte 26 inside the list", good_settings, "One\r\nTw\x1ao\r\nThree\r\n",
       {"QUOTES.BBS:2: warning: byte 26 (Ctrl-Z) ends the list here: the 10 bytes after it are "
        "never read"}},
      {"byte 26 at the very end is no finding", good_settings, "One\r\n\x1a", {}},
      {"a byte-order mark and UTF-8", good_settings, "\xef\xbb\xbfOne\r\nCaf\xc3\xa9\r\n",
       {"QUOTES.BBS:1: warning: a UTF-8 byte-order mark: the first quote begins with ∩╗┐ as a "
        "caller sees it (tarnivello --import QUOTES.BBS drops it)",
        "QUOTES.BBS:1: warning: UTF-8 text, not code page 437: a caller sees other characters "
        "(tarnivello --import QUOTES.BBS converts a UTF-8 list)",
        "QUOTES.BBS:2: warning: UTF-8 text, not code page 437: a caller sees other characters "
        "(tarnivello --import QUOTES.BBS converts a UTF-8 list)"}},
      {"code page 437 bytes are no UTF-8", good_settings, "Caf\x82 \xcd\xcd\r\n", {}},
      // Ill-formed UTF-8 is no UTF-8 text, which the import would refuse;
      // nor is a line in which a character is cut short, or one that holds
      // a code page 437 byte beside a UTF-8 character.
      {"a surrogate, an overlong form, a character cut short", good_settings,
       "a\xed\xa0\x80" "b\r\nc\xe0\x80\x80" "d\r\ne\xc0\x80\r\nf\xc3\r\ng\xc3\xa9\x82\r\n"
       "h\xf4\x90\x80\x80\r\n",
       {}},
      {"a line the run cannot read", good_settings, "a\r\n" + std::string(32767, 'x') + "\r\n",
       {"QUOTES.BBS:2: warning: 32767 columns, wider than 79 columns: it wraps mid-word on an "
        "80-column screen",
        "QUOTES.BBS:2: error: longer than 32766 bytes: a run fails on it"}},
      {"an empty list", good_settings, "",
       {"QUOTES.BBS: warning: the list is empty: the screens hold an empty quote"}},
  };
  // A fresh fixture for each case keeps files from leaking into the next one, and the trace names
  // the case, since the assertions are shared by the whole table.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(&c.tn_cfg, &c.list);
    CheckReport report = check_report(f.files);
    EXPECT_EQ(findings_of(report.text), c.findings) << report.text;
    // The count may be compared with the list's size here because no case has more than ten lines
    // of one kind. Beyond ten, the unlisted ones are counted too and the two numbers part, as
    // ManyLinesOfOneKindAreCounted shows.
    EXPECT_EQ(report.findings, static_cast<int>(c.findings.size()));
  }
}

// A TN.CFG saved with LF ends whose later lines hold commas (the starter
// file's notes) still gives thirteen values, all from line 1: the cause is
// the line ends, said once, not a comma on every line.
TEST(Check, AnLfOnlySettingsFileIsBlamedOnItsLineEnds) {
  // With no CR in it the file is one single line to the reader, and the fifteen commas of the
  // notes split that line into enough values for all thirteen settings. The read therefore
  // succeeds, and the cause comes out as a warning, not as the "Input past end of file" error of
  // the LF case above, whose file has no notes.
  const std::string tn_cfg = settings("C:\\OUT", "Hi", {"1", "10", "12", "15", "2", "13", "15",
                                                        "12", "11"}, "\n") +
                             "notes, with, commas, enough, for, every, value, of, the, "
                             "file, and, more, still, more, and, more\n";
  Fixture f(&tn_cfg, &good_list);
  CheckReport report = check_report(f.files);
  // Further findings may follow, since the values read this way are hardly colours. The test fixes
  // just the first one, which has to name the cause, and then what none of them may say.
  std::vector<std::string> found = findings_of(report.text);
  ASSERT_FALSE(found.empty()) << report.text;
  EXPECT_EQ(found.front(),
            "TN.CFG:1: warning: its lines end in LF alone, which ends no value: TN.CFG needs CR LF "
            "(LC_ALL=C sed -i 's/\\r*$/\\r/' TN.CFG mends them)");
  for (const std::string& line : found) {
    EXPECT_EQ(line.find("a comma (or a blank after a number)"), std::string::npos) << line;
  }
  // The table of settings marks moved values too, so its note must give the same cause as the
  // findings do: the line ends, not a comma.
  EXPECT_EQ(report.text.find("moved by a comma"), std::string::npos) << report.text;
  EXPECT_NE(report.text.find("<- from line 1: the lines end in LF alone"), std::string::npos)
      << report.text;
}

TEST(Check, MissingFilesAreFindings) {
  // Two null pointers leave /BBS with neither file. The failure on TN.CFG must not end the check,
  // as the list's own error is expected after it.
  Fixture f(nullptr, nullptr);
  CheckReport report = check_report(f.files);
  EXPECT_EQ(findings_of(report.text),
            (std::vector<std::string>{
                "TN.CFG: error: File not found: /BBS/TN.CFG: the file does not exist (a run asks "
                "the setup questions)",
                "QUOTES.BBS: error: cannot be read: /BBS/QUOTES.BBS: the file does not exist "
                "(a run asks the setup questions)"}))
      << report.text;
  EXPECT_EQ(report.findings, 2);
  EXPECT_EQ(f.files.all_paths().size(), 3u);  // nothing written: /BBS, /OUT and the root
}

// The kinds of a long list are listed up to ten lines each, then counted.
TEST(Check, ManyLinesOfOneKindAreCounted) {
  // Each CR LF on its own is one empty line, so the list holds 25 findings of the same kind.
  std::string list;
  for (int i = 0; i < 25; ++i) list += "\r\n";
  Fixture f(&good_settings, &list);
  CheckReport report = check_report(f.files);
  std::vector<std::string> found = findings_of(report.text);
  // Ten listed lines and one note. The ASSERT ends the test on any other size, before found[9] and
  // found[10] could index past the end.
  ASSERT_EQ(found.size(), 11u);
  EXPECT_EQ(found[9], "QUOTES.BBS:10: warning: an empty line: picking it shows an empty quote");
  // 25 empty lines less the 10 listed leave 15 for the note, which carries no line number because
  // it stands for many lines.
  EXPECT_EQ(found[10], "QUOTES.BBS: note: \u2026 and 15 more empty lines");
  // Every line counts, the ones not listed too; the note is none.
  EXPECT_EQ(report.findings, 25);
  EXPECT_TRUE(report.text.ends_with("\n25 findings.\n")) << report.text;
}

// Every counted phrase reads as English does: one line, two lines.
TEST(Check, CountsReadNaturally) {
  // Pairs a list with whole report lines that must appear; other lines of the report are left
  // alone. This differs from the table above, which fixes the complete set of findings.
  struct Case {
    const char* what;
    std::string list;
    std::vector<std::string> shown;  // lines the report holds
  };
  // Repeats one line, adding the CR LF itself, so lines(11, "") is a list of eleven empty lines.
  auto lines = [](int count, const std::string& line) {
    std::string list;
    for (int i = 0; i < count; ++i) list += line + "\r\n";
    return list;
  };
  const std::string wide(80, 'w');
  // The ten listed lines come off the number in each note but not off the summary: 832 wide and 12
  // empty lines give notes of 822 and 2, and a total of 844. The limit of ten applies to each kind
  // apart. "One\r\nTwo" also shows that a last line without a line end counts as a line.
  const Case cases[] = {
      {"no line", "", {"QUOTES.BBS holds 0 lines", "1 finding."}},
      {"one line", "One\r\n", {"QUOTES.BBS holds 1 line", "Nothing found."}},
      {"two lines", "One\r\nTwo", {"QUOTES.BBS holds 2 lines"}},
      {"one more empty line", lines(11, ""),
       {"QUOTES.BBS: note: \u2026 and 1 more empty line", "11 findings."}},
      {"more wide lines", lines(13, wide),
       {"QUOTES.BBS: note: \u2026 and 3 more lines wider than 79 columns", "13 findings."}},
      {"one more wide line", lines(11, wide),
       {"QUOTES.BBS: note: \u2026 and 1 more line wider than 79 columns"}},
      {"more lines with a control byte", lines(12, "a\x07"),
       {"QUOTES.BBS: note: \u2026 and 2 more lines with a control byte, which a caller's "
        "terminal acts on", "12 findings."}},
      {"two kinds counted apart", lines(832, wide) + lines(12, ""),
       {"QUOTES.BBS: note: \u2026 and 822 more lines wider than 79 columns",
        "QUOTES.BBS: note: \u2026 and 2 more empty lines", "844 findings."}},
      {"one byte after byte 26", "One\r\n\x1a!",
       {"QUOTES.BBS:2: warning: byte 26 (Ctrl-Z) ends the list here: the 1 byte after it is "
        "never read"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(&good_settings, &c.list);
    CheckReport report = check_report(f.files);
    for (const std::string& line : c.shown) {
      // The line feeds on both sides force a match on a whole line. Without the one behind,
      // "QUOTES.BBS holds 1 line" would also be found in "QUOTES.BBS holds 1 lines", the very slip
      // this test is meant to catch.
      EXPECT_NE(report.text.find("\n" + line + "\n"), std::string::npos) << line << "\n"
                                                                        << report.text;
    }
  }
}

// --check reads the list as far as a run does: NULs count toward a line's
// length, a run reads nothing after a line longer than 32766 bytes, and
// the bytes after byte 26 are counted only so far, so that a sparse list
// of any size is checked at once.
TEST(Check, ReadsTheListNoFurtherThanARunDoes) {
  // Here shown is the report's count of lines. It reads "at least" when the check stopped at an
  // over-long line, because what follows that line was not looked at.
  struct Case {
    const char* what;
    std::string list;
    std::vector<std::string> findings;
    std::string shown;
  };
  // 32000 letters and 766 NULs make 32766 bytes, the longest line a run reads; one NUL more makes
  // 32767 and the error. The width stays at 32000 in both cases, as NULs count toward the length
  // but take no column.
  const std::string body(32000, 'q');
  const std::string nuls(766, '\0');
  const std::string nul_line =
      "QUOTES.BBS:2: warning: a NUL byte, which a run drops";
  const std::string wide = "QUOTES.BBS:2: warning: 32000 columns, wider than 79 columns: it wraps "
                           "mid-word on an 80-column screen";
  // The two cases with byte 26 stand on either side of the counting limit of 2^24, or 16777216
  // bytes: a tail of just that size is given exactly, while one of 2^26 is given as "more than".
  const Case cases[] = {
      {"NULs up to the limit", "a\r\n" + body + nuls + "\r\nz\r\n", {wide, nul_line},
       "QUOTES.BBS holds 3 lines"},
      {"a line of NULs alone is empty to a run", "a\r\n" + nuls + "\r\n",
       {"QUOTES.BBS:2: warning: an empty line: picking it shows an empty quote", nul_line},
       "QUOTES.BBS holds 2 lines"},
      {"a NUL past the limit", "a\r\n" + body + nuls + '\0' + "\r\nz\r\n",
       {wide, nul_line, "QUOTES.BBS:2: error: longer than 32766 bytes: a run fails on it"},
       "QUOTES.BBS holds at least 2 lines: a run reads none after line 2"},
      {"a sparse list of NULs", std::string(std::size_t{1} << 26, '\0'),
       {"QUOTES.BBS:1: warning: a NUL byte, which a run drops",
        "QUOTES.BBS:1: error: longer than 32766 bytes: a run fails on it"},
       "QUOTES.BBS holds at least 1 line: a run reads none after line 1"},
      {"byte 26, then a sparse tail", "One\r\n\x1a" + std::string(std::size_t{1} << 26, '\0'),
       {"QUOTES.BBS:2: warning: byte 26 (Ctrl-Z) ends the list here: the more than 16777216 "
        "bytes after it are never read"},
       "QUOTES.BBS holds 1 line"},
      {"byte 26, then the bytes counted", "One\r\n\x1a" + std::string(std::size_t{1} << 24, '\0'),
       {"QUOTES.BBS:2: warning: byte 26 (Ctrl-Z) ends the list here: the 16777216 bytes after it "
        "are never read"},
       "QUOTES.BBS holds 1 line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(&good_settings, &c.list);
    // Clears the record of reads so that the sum below holds those of this check alone.
    f.files.read_requests.clear();
    CheckReport report = check_report(f.files);
    EXPECT_EQ(findings_of(report.text), c.findings) << report.text;
    EXPECT_NE(report.text.find("\n" + c.shown + "\n"), std::string::npos) << report.text;
    std::size_t requested = 0;
    for (std::size_t request : f.files.read_requests) requested += request;
    // The 2^24 covers the bytes counted after byte 26; the further 2^18 (262144) leaves room for
    // TN.CFG, the list's lines and reads in blocks. The bound is on bytes asked for, not on time,
    // so the test does not depend on the machine's speed. Reading the 2^26 bytes of a sparse case
    // in full would be far over it.
    EXPECT_LE(requested, (std::size_t{1} << 24) + (std::size_t{1} << 18));
  }
}

// A sparse TN.CFG fails its first value as an over-long line, at once.
TEST(Check, ASparseSettingsFileFailsAtOnce) {
  const std::string tn_cfg(std::size_t{1} << 26, '\0');
  Fixture f(&tn_cfg, &good_list);
  f.files.read_requests.clear();
  CheckReport report = check_report(f.files);
  std::vector<std::string> found = findings_of(report.text);
  ASSERT_FALSE(found.empty()) << report.text;
  EXPECT_NE(found[0].find("line 1 is longer than 32766 bytes; its NUL bytes count too"),
            std::string::npos)
      << report.text;
  std::size_t requested = 0;
  for (std::size_t request : f.files.read_requests) requested += request;
  // One MiB for both files together, a sixty-fourth of this TN.CFG: the reader has to give up near
  // the limit instead of looking for the end of the line.
  EXPECT_LE(requested, std::size_t{1} << 20);
}

// An error stands on the line of the value it is about, as a warning does:
// the line the value's read began on, not the one after its line end.
TEST(Check, AnErrorStandsOnItsValuesLine) {
  struct Case {
    const char* what;
    std::string tn_cfg;
    std::string finding;
  };
  const std::vector<std::string> slots = {"1", "10", "12", "15", "2", "13", "15", "12", "11"};
  auto with_slot = [&](std::size_t slot, const std::string& value) {
    std::vector<std::string> changed = slots;
    changed[slot - 1] = value;
    return settings("C:\\OUT", "Hi", changed);
  };
  const Case cases[] = {
      {"an overflow on line 8", with_slot(4, "1E39"),
       "TN.CFG:8: error: Overflow: /BBS/TN.CFG: \"1E39\": the number is too large (a run asks "
       "the setup questions)"},
      {"an overflow on line 10", with_slot(6, "1E39"),
       "TN.CFG:10: error: Overflow: /BBS/TN.CFG: \"1E39\": the number is too large (a run asks "
       "the setup questions)"},
      {"a % mark on line 5", with_slot(1, "7.5%"),
       "TN.CFG:5: error: Type mismatch: /BBS/TN.CFG: \"7.5%\": a number marked % must be whole, "
       "from -32768 to 32767 (a run asks the setup questions)"},
      {"the last line", with_slot(9, "1E39"),
       "TN.CFG:13: error: Overflow: /BBS/TN.CFG: \"1E39\": the number is too large (a run asks "
       "the setup questions)"},
      {"a value a comma moved onto the line before", settings("C:\\OUT", "Hi, 1E39", slots),
       "TN.CFG:4: error: Overflow: /BBS/TN.CFG: \"1E39\": the number is too large (a run asks "
       "the setup questions)"},
      {"a value after a blank on its line", with_slot(2, "10 1E39"),
       "TN.CFG:6: error: Overflow: /BBS/TN.CFG: \"1E39\": the number is too large (a run asks "
       "the setup questions)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(&c.tn_cfg, &good_list);
    std::vector<std::string> found = findings_of(check_report(f.files).text);
    ASSERT_FALSE(found.empty());
    // The last finding is the one compared, since a warning about a moved value may come before
    // the error. Nothing follows it: the read of TN.CFG stops there and the list is a good one.
    EXPECT_EQ(found.back(), c.finding);
  }
}

// The saying is shown as the callers will see it: its bytes as code page
// 437 glyphs, its control bytes escaped; UTF-8 in it is flagged, with what
// callers see in its place.
TEST(Check, TheSayingIsShownAsCallersSeeIt) {
  // The saying holds raw bytes as they stand in TN.CFG, while row and findings hold UTF-8, the
  // encoding of the report. The same letter is therefore written as an escape in one field and as
  // itself in the others.
  struct Case {
    const char* what;
    std::string saying;
    std::string row;                    // the saying's value in the table
    std::vector<std::string> findings;
  };
  // The UTF-8 warning needs the whole saying to be well formed. In "\xc4\xb3 Caf\x82" the first
  // two bytes would pass as a UTF-8 character but the last byte cannot stand alone, so the saying
  // is taken for code page 437 and not flagged. Where the UTF-8 text holds a C1 code, the finding
  // ends without a --set command to copy.
  const Case cases[] = {
      {"code page 437 letters and boxes", "Caf\x82 \xcd\xcd\xb8", "\"Café ══╕\"", {}},
      {"control bytes escaped", "Be\x07l \x1b[5m", "\"Be\\x07l \\x1b[5m\"",
       {"TN.CFG:4: warning: the saying holds a control byte, which a caller's terminal acts on"}},
      {"UTF-8", "Caf\xc3\xa9 \xe2\x80\x94 d\xc3\xad" "a", "\"Caf├⌐ ΓÇö d├¡a\"",
       {"TN.CFG:4: warning: the saying is UTF-8 text, not code page 437: callers see "
        "\"Caf├⌐ ΓÇö d├¡a\"; tarnivello --set saying='Café — día' writes it in code page 437"}},
      {"a C1 code as UTF-8 is letters to callers", "a\xc2\x9b" "b", "\"a┬¢b\"",
       {"TN.CFG:4: warning: the saying is UTF-8 text, not code page 437: callers see "
        "\"a┬¢b\""}},
      // An editor that took the file for Latin-1 saved "é" as E9, Θ to
      // callers. Code page 437 text stays unflagged: its own accented
      // letters (128 to 165) are no Latin-1 text, and ß or ² after a
      // letter, or Θ after a digit, are as meant.
      {"Latin-1 letters", "Caf\xe9 f\xfcr G\xe4ste", "\"CafΘ fⁿr GΣste\"",
       {"TN.CFG:4: warning: the saying looks saved as Latin-1 (\"Café für Gäste\"), not code "
        "page 437: callers see \"CafΘ fⁿr GΣste\"; if you meant \"Café für Gäste\", tarnivello "
        "--set saying='Café für Gäste' writes it in code page 437"}},
      {"code page 437 beside a would-be Latin-1 letter", "Caf\xe9 \x82", "\"CafΘ é\"", {}},
      {"code page 437 letters that follow letters", "Stra\xe1" "e 5m\xfd 3\xe9", "\"Straße 5m² 3Θ\"",
       {}},
      {"code page 437 that happens to hold a UTF-8 pair", "\xc4\xb3 Caf\x82", "\"─│ Café\"",
       {}},
      {"plain ASCII", "Here is your quote", "\"Here is your quote\"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string tn_cfg = settings("C:\\OUT", c.saying);
    Fixture f(&tn_cfg, &good_list);
    CheckReport report = check_report(f.files);
    // The blanks are the table's padding up to its value column; the line feed behind the row
    // makes sure that nothing, such as a note on a moved value, follows the saying.
    EXPECT_NE(report.text.find("   4  the saying                                     " + c.row +
                               "\n"),
              std::string::npos)
        << report.text;
    EXPECT_EQ(findings_of(report.text), c.findings);
  }
}

// The output directory is shown as it stands on the disk, in its own
// spelling, or as given when it is missing; bytes in it that are not UTF-8,
// and control codes, are escaped, and a UTF-8 name stays as it is.
TEST(Check, TheOutputDirectoryIsShownAsOnDisk) {
  // Findings are not compared here, because a missing directory brings a warning of its own; only
  // the line that says where the screens go is.
  struct Case {
    const char* what;
    std::string directory;  // as TN.CFG names it
    std::string shown;      // "The screens go to ..."
  };
  // Case is ignored when a name is looked up, so C:\BOARD\TEXT finds /Board/Text and is shown in
  // that spelling. The missing path keeps the given spelling throughout, even for BOARD, which
  // does exist as /Board.
  const Case cases[] = {
      {"its real spelling", "C:\\BOARD\\TEXT", "/Board/Text"},
      {"a relative name", "..\\board\\text", "/Board/Text"},
      {"a UTF-8 name", "\\\xc3\x9c" "ber", "/Über"},
      {"bytes that are not UTF-8", "\\Caf\x82", "/Caf\\x82"},
      {"C1 codes raw and as UTF-8", "\\a\x9b" "b\xc2\x9d" "c", "/a\\x9bb\\xc2\\x9dc"},
      {"a directory that is missing, as given", "C:\\BOARD\\NONE\\HERE", "/BOARD/NONE/HERE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string tn_cfg = settings(c.directory, "Hi");
    Fixture f(&tn_cfg, &good_list);
    // These come on top of the fixture's own directories and must be there before check_report()
    // runs, since the spelling shown is taken from them. They are added for each case because each
    // has a new disk.
    f.files.add_directory("/Board/Text");
    f.files.add_directory("/\xc3\x9c" "ber");
    f.files.add_directory("/Caf\x82");
    f.files.add_directory("/a\x9b" "b\xc2\x9d" "c");
    CheckReport report = check_report(f.files);
    EXPECT_NE(report.text.find("\nThe screens go to " + c.shown + "\n"), std::string::npos)
        << report.text;
    // The report may hold no control code beyond its line ends, so that a directory name with raw
    // codes in it cannot act on the operator's terminal.
    EXPECT_EQ(testing::first_control_code(report.text, testing::LineEnds::lf), std::nullopt)
        << report.text;
  }
}

// The pick counts lines in single precision, which stops at 2^24: a list
// of that many lines is whole, one line more and its last can never come.
TEST(Check, TheCountLimitIsTheLastLineThatCanBePicked) {
  // The line count doubles as the name of the case in the trace, so there is no separate text.
  struct Case {
    std::uint64_t lines;
    std::vector<std::string> expected;
  };
  // A single-precision number has 24 significant bits. 16777216 + 1 is not among its values and
  // rounds back to 16777216, so a counter kept that way stays there however many lines follow. The
  // two cases are the last count that is reached and the first that is not.
  const Case cases[] = {
      {16'777'216, {}},
      {16'777'217,
       {"QUOTES.BBS:16777216: warning: line 16777216 can never be picked: the count stops at "
        "16777216"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    std::string list;
    // Each line is three bytes, "q" and CR LF, about 50 MB in all; reserving it at once saves the
    // copies that growing step by step would make.
    list.reserve(c.lines * 3);
    for (std::uint64_t i = 0; i < c.lines; ++i) list += "q\r\n";
    Fixture f(&good_settings, &list);
    // Drops the test's copy before the check runs, so that it does not lie in memory beside the
    // file system's. Assigning a new string is meant to give the buffer back, where clear() would
    // leave the capacity in place.
    list = std::string();
    CheckReport report = check_report(f.files);
    EXPECT_EQ(findings_of(report.text), c.expected) << report.text;
    EXPECT_EQ(report.findings, static_cast<int>(c.expected.size()));
  }
}

}  // namespace
}  // namespace tarnivello
