#include "generator/settings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/program.hpp"
#include "generator/setup_dialogue.hpp"
#include "platform/host/fakes/fake_terminal.hpp"
#include "platform/host/fixed_clock.hpp"
#include "platform/host/fakes/memory_file_system.hpp"

namespace tarnivello {
namespace {

using Slots = std::array<float, 9>;

const Slots default_slots = {1, 10, 12, 15, 2, 13, 15, 12, 11};

// TN.CFG as the setup dialogue writes it: the reserved lines, the two
// answers and the default colour slots, each line ending in CR LF.
std::vector<std::string> dialogue_lines(const std::string& directory,
                                        const std::string& saying) {
  return {reserved_line_1, reserved_line_2, directory, saying, "1", "10", "12",
          "15", "2", "13", "15", "12", "11"};
}

// The line end follows the last line too, so a file made here never stops in the middle of a line.
std::string file_of(const std::vector<std::string>& lines, const std::string& line_end = "\r\n") {
  std::string bytes;
  for (const auto& line : lines) bytes += line + line_end;
  return bytes;
}

std::string with_colour_lines(const std::vector<std::string>& colours) {
  std::vector<std::string> lines = {reserved_line_1, reserved_line_2, "C:\\TXT", "Hi"};
  lines.insert(lines.end(), colours.begin(), colours.end());
  return file_of(lines);
}

struct SettingsCase {
  const char* name;
  std::string file;
  std::string directory;
  std::string saying;
  Slots slots;
};

class ReadSettings : public ::testing::Test {
 protected:
  platform::MemoryFileSystem fs;
  platform::FakeTerminal terminal;
  platform::FixedClock clock;
  platform::Host host{fs, terminal, clock};
  Program p{host};

  // A run of its own, on a file system of its own, that has read `file` as
  // TN.CFG.
  struct Read {
    platform::MemoryFileSystem files;
    platform::Host host;
    Program program;
    Read(const std::string& file, platform::Terminal& terminal, platform::Clock& clock)
        : host{files, terminal, clock}, program(host) {
      files.add_file("/TN.CFG", file);
      program.reader.open_input(settings_file_name, 1);
      read_settings(program);
    }
  };
};

TEST_F(ReadSettings, FieldsAsTheyFall) {
  const SettingsCase cases[] = {
      {"written by the setup dialogue",
       file_of(dialogue_lines("C:\\TXT", "Here is your quote of the day :")), "C:\\TXT",
       "Here is your quote of the day :", default_slots},
      {"blanks around the saying are lost",
       file_of(dialogue_lines("C:\\TXT", " \t Quote:  ")), "C:\\TXT", "Quote:", default_slots},
      {"a comma in the saying shifts the slots",
       file_of(dialogue_lines("C:\\TXT", "Hello, world")), "C:\\TXT", "Hello",
       {0, 1, 10, 12, 15, 2, 13, 15, 12}},
      {"a comma in the directory shifts the saying",
       file_of(dialogue_lines("C:\\A,B", "Saying")), "C:\\A", "B",
       {0, 1, 10, 12, 15, 2, 13, 15, 12}},
      {"a quoted saying keeps its comma and blanks",
       file_of(dialogue_lines("C:\\TXT", "\" Hello, world \"")), "C:\\TXT", " Hello, world ",
       default_slots},
      {"empty directory and saying", file_of(dialogue_lines("", "")), "", "", default_slots},
      {"colours that change nothing and light blue",
       with_colour_lines({"0", "16", "1.5", "9", "-1", "abc", "", "1e1", "&HF"}), "C:\\TXT", "Hi",
       {0, 16, 1.5f, 9, -1, 0, 0, 10, 15}},
      {"two numbers on a colour line shift the rest",
       with_colour_lines({"1 2", "3,4", "5", "6", "7", "8", "9", "10", "11"}), "C:\\TXT", "Hi",
       {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"lines after the thirteenth are ignored",
       file_of(dialogue_lines("C:\\TXT", "Hi")) + "junk,\r\n\"\r\n", "C:\\TXT", "Hi",
       default_slots},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Read read(c.file, terminal, clock);
    Program& program = read.program;
    const Settings& s = program.state.settings;
    EXPECT_EQ(s.reserved_text, reserved_line_1);
    EXPECT_EQ(s.reserved_number, 1.5f);
    EXPECT_EQ(s.output_directory, c.directory);
    EXPECT_EQ(s.saying, c.saying);
    EXPECT_EQ(s.colour_slots, c.slots);
    EXPECT_NE(program.channels.find(1), nullptr);  // left open
  }
}

// A directory or saying split off its line warns with the lines actually
// read: the value of line 3 or 4 ended on it (at a comma, or at its closing
// double quote) and the next value came from the same line. A number field
// ends at a blank too, so the rest of a line goes word by word.
TEST_F(ReadSettings, ASplitDirectoryOrSayingWarnsWithTheLinesRead) {
  const std::string dash = "\xE2\x80\x93";  // an en dash, in UTF-8
  const std::string slots = "colour slots 1" + dash + "9 come from ";
  auto lines = [&](int first, int last) {
    return "lines " + std::to_string(first) + dash + std::to_string(last);
  };
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"a comma in the saying", file_of(dialogue_lines("C:\\TXT", "Hello, caller")),
       {"TN.CFG:4: the saying ends at a comma and reads as \"Hello\"; " + slots +
        lines(4, 12) + "; write it as \"Hello, caller\" or tarnivello --set saying='Hello, caller'"}},
      {"two words after the comma, a colour each",
       file_of(dialogue_lines("C:\\TXT", "Hello, dear caller")),
       {"TN.CFG:4: the saying ends at a comma and reads as \"Hello\"; " + slots +
        lines(4, 11) + "; write it as \"Hello, dear caller\" or tarnivello --set saying='Hello, dear caller'"}},
      {"numbers after the comma, a blank after each",
       file_of(dialogue_lines("C:\\TXT", "Hello, 1 2 3 4 5 6 7 8 9")),
       {"TN.CFG:4: the saying ends at a comma and reads as \"Hello\"; " + slots + "line 4" +
        "; write it as \"Hello, 1 2 3 4 5 6 7 8 9\" or tarnivello --set saying='Hello, 1 2 3 4 5 6 7 8 9'"}},
      {"a comma at the end of the saying", file_of(dialogue_lines("C:\\TXT", "Hello,")),
       {"TN.CFG:4: the saying ends at a comma and reads as \"Hello\"; " + slots +
        lines(4, 12) + "; write it as \"Hello,\" or tarnivello --set saying='Hello,'"}},
      {"a quoted saying and more after it",
       file_of(dialogue_lines("C:\\TXT", "\"Quote\" of the day")),
       {"TN.CFG:4: the saying ends at its closing double quote and reads as \"Quote\"; " +
        slots + lines(4, 10) + "; write it as \"Quote of the day\" or tarnivello --set saying='Quote of the day'"}},
      // The saying line, read as colours, goes word by word: eight words.
      {"a comma in the directory",
       file_of(dialogue_lines("C:\\A, B", "Here is your quote of the day :")),
       {"TN.CFG:3: the output directory ends at a comma and reads as \"C:\\A\"; the saying "
        "comes from line 3 too and reads as \"B\", and " + slots + lines(4, 5) +
        "; write it as \"C:\\A, B\" or tarnivello --set directory='C:\\A, B'"}},
      {"two commas in the directory", file_of(dialogue_lines("C:\\A, B, C", "One two")),
       {"TN.CFG:3: the output directory ends at a comma and reads as \"C:\\A\"; the saying "
        "comes from line 3 too and reads as \"B\", and " + slots + lines(3, 10) +
        "; write it as \"C:\\A, B, C\" or tarnivello --set directory='C:\\A, B, C'"}},
      // As the setup dialogue writes an answer with a comma: no split.
      {"a quoted comma", file_of(dialogue_lines("\"C:\\A, B\"", "\"Hello, caller\"")), {}},
      {"nothing split", file_of(dialogue_lines("C:\\TXT", "Hello caller")), {}},
      {"a blank after a colour moves later slots, not the saying",
       with_colour_lines({"1 2", "3", "4", "5", "6", "7", "8", "9", "10"}), {}},
      // No line ends at all: the LF note tells of it, not a split.
      {"LF-only line ends",
       file_of({"R", "1.5", "C:\\A", "Hi", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, "\n") +
           ", 0, C:\\B, Hi, 1, 2, 3, 4, 5, 6, 7, 8, 9\n",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Read read(c.file, terminal, clock);
    Program& program = read.program;
    // Lines 3 and 4 as they stand, for the mend.
    std::array<Text, 2> whole;
    std::size_t start = 0;
    for (std::size_t line = 1; line <= 4; ++line) {
      std::size_t end = c.file.find("\r\n", start);
      if (line >= 3) whole[line - 3] = c.file.substr(start, end - start);
      start = end + 2;
    }
    EXPECT_EQ(split_value_warnings(program.state.settings, program.state.settings_reading, whole),
              c.warnings);
  }
}

// The run's warnings of how TN.CFG read, beyond a split directory or
// saying: where the lines a value came from are an editor's lines, a
// file's own line ends (CRs alone) move nothing; the mends are typed in a
// shell, so a single quote in a value is written '\''.
TEST_F(ReadSettings, WarningsOfHowTheFileRead) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"the dialogue's file", file_of(dialogue_lines("C:\\TXT", "Hi")), {}},
      {"CRs alone for line ends", file_of(dialogue_lines("C:\\TXT", "Hi"), "\r"), {}},
      {"a CR inside the directory's line", file_of(dialogue_lines("C:\\TXT\rOLD", "Hi")),
       {"TN.CFG:3: the saying is read from line 3, not line 4: a CR inside line 3 ends the value "
        "before it there, and every later setting moves; LC_ALL=C sed -i "
        "'3s/\\r\\(.\\)/\\1/g' TN.CFG takes the CR out"}},
      {"an LF inside the saying, with nothing moved",
       file_of(dialogue_lines("C:\\TXT", "Hel\nlo")), {"TN.CFG: a value was read across it"}},
      {"a UTF-8 saying with a single quote",
       file_of(dialogue_lines("C:\\TXT", "Tom's caf\xc3\xa9")),
       {"TN.CFG:4: the saying is UTF-8 text, not code page 437: callers see \"Tom's caf"
        "\xe2\x94\x9c\xe2\x8c\x90\"; tarnivello --set saying='Tom'\\''s caf\xc3\xa9' writes it "
        "in code page 437"}},
      // A control byte cannot be typed in a shell's quotes: no --set.
      {"a UTF-8 saying with a control byte",
       file_of(dialogue_lines("C:\\TXT", "caf\xc3\xa9\x07")),
       {"TN.CFG:4: the saying is UTF-8 text, not code page 437: callers see \"caf"
        "\xe2\x94\x9c\xe2\x8c\x90\\x07\""}},
      // Nor a format control, which reorders what a terminal shows.
      {"a UTF-8 saying with a bidi mark",
       file_of(dialogue_lines("C:\\TXT", "caf\xc3\xa9\xd8\x9c")),
       {"TN.CFG:4: the saying is UTF-8 text, not code page 437: callers see \"caf"
        "\xe2\x94\x9c\xe2\x8c\x90\xe2\x95\xaa\xc2\xa3\""}},
      {"a comma and a quote in the saying, split",
       file_of(dialogue_lines("C:\\TXT", "Tom's, caf\x82")),
       {"TN.CFG:4: the saying ends at a comma and reads as \"Tom's\"; colour slots "
        "1\xE2\x80\x93" "9 come from lines 4\xE2\x80\x93" "12; write it as \"Tom's, caf\xc3\xa9\" or "
        "tarnivello --set saying='Tom'\\''s, caf\xc3\xa9'"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Read read(c.file, terminal, clock);
    const RunState& state = read.program.state;
    std::array<Text, 2> whole;
    std::size_t start = 0;
    for (std::size_t line = 1; line <= 4; ++line) {
      std::size_t end = c.file.find("\r\n", start);
      if (line >= 3) whole[line - 3] = c.file.substr(start, end - start);
      start = end + 2;
    }
    EXPECT_EQ(settings_warnings(state.settings, state.settings_reading, whole), c.warnings);
  }
}

// The rule behind the split warning and --check's mark: a value read from
// the line the value before it was read from.
TEST(SettingsLines, AValueReadFromTheLineBefore) {
  const std::uint64_t lines[] = {1, 2, 3, 3, 4, 5, 0};
  EXPECT_FALSE(read_from_line_before(lines, 1));  // no value before the first
  EXPECT_FALSE(read_from_line_before(lines, 3));
  EXPECT_TRUE(read_from_line_before(lines, 4));
  EXPECT_FALSE(read_from_line_before(lines, 5));
  EXPECT_FALSE(read_from_line_before(lines, 7));  // not read
  EXPECT_FALSE(read_from_line_before(lines, 8));  // past the values
}

// What later causes end with after TN.CFG's line ends moved its values.
TEST(SettingsLines, TheNoteOfLineEnds) {
  EXPECT_EQ(settings_cause_note({0, true}),
            "TN.CFG's lines end in LF alone, and TN.CFG needs CR LF line ends (LC_ALL=C sed -i "
            "'s/\\r*$/\\r/' TN.CFG mends them)");
  EXPECT_EQ(settings_cause_note({4, true}),
            "TN.CFG holds an LF without CR, which ends no line (take it out, or put a CR before "
            "it)");
  EXPECT_EQ(settings_cause_note({13, false}), "");
}

// With line feeds alone no line ends: the first text field runs on over
// the whole file, and the next read finds nothing left.
TEST_F(ReadSettings, LineFeedEndsDoNotSeparateFields) {
  fs.add_file("/TN.CFG", file_of(dialogue_lines("C:\\TXT", "Hi"), "\n"));
  p.reader.open_input(settings_file_name, 1);
  EXPECT_THROW(read_settings(p), RunEnded);  // no trap armed: the report ends the run
  // All thirteen lines run together without their line feeds, the nine colours last: 1, 10, 12,
  // 15, 2, 13, 15, 12, 11. The field keeps this text although the run ended on the next read.
  EXPECT_EQ(p.state.settings.reserved_text, "Tarnivello settings1.5C:\\TXTHi11012152131512" "11");
  EXPECT_NE(terminal.output.find("Input past end of file"), std::string::npos);
}

TEST_F(ReadSettings, FileEndingEarlyFailsAtTheMissingField) {
  std::vector<std::string> lines = dialogue_lines("C:\\TXT", "Hi");
  lines.pop_back();
  fs.add_file("/TN.CFG", file_of(lines));
  p.reader.open_input(settings_file_name, 1);
  EXPECT_THROW(read_settings(p), RunEnded);
  EXPECT_NE(terminal.output.find("Input past end of file"), std::string::npos);
  Slots eight_read = default_slots;
  // Slots are stored as they are read, so the first eight hold their values when the ninth read
  // fails, and the ninth is still 0.
  eight_read[8] = 0;
  EXPECT_EQ(p.state.settings.colour_slots, eight_read);
}

}  // namespace
}  // namespace tarnivello
