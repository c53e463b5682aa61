/*
 * Feeds TN.CFG texts to read_settings and checks which field each value lands in. A test puts the
 * file in an in-memory file system, opens it on channel 1 through the program's reader, calls
 * read_settings and then looks at state.settings. The file must be open before the call. Values
 * are taken one after another rather than one per line, so most cases show how a comma or a blank
 * moves the later ones; the last two tests cover reading past the end.
 */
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

// The order of the members matters: host is built from the three above it, and p from host.
class ReadSettings : public ::testing::Test {
 protected:
  platform::MemoryFileSystem fs;
  platform::FakeTerminal terminal;
  platform::FixedClock clock;
  platform::Host host{fs, terminal, clock};
  Program p{host};
};

// With "Hello, world" the saying ends at the comma and "world" is read as slot 1, giving 0. Slot 2
// then gets the 1 meant for slot 1, and so on to slot 9, which gets 12; the final 11 is never
// read. A comma in the directory moves things the same way: "B" becomes the saying and the line
// "Saying" becomes slot 1. Among the odd colours, "abc" and an empty line read as 0, "1e1" as 10
// and "&HF" as 15.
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
    // A fresh file system and program for each case keep channel 1 and the settings of the case
    // before out of this one.
    platform::MemoryFileSystem case_fs;
    platform::Host case_host{case_fs, terminal, clock};
    Program program(case_host);
    case_fs.add_file("/TN.CFG", c.file);
    program.reader.open_input(settings_file_name, 1);
    read_settings(program);
    const Settings& s = program.state.settings;
    EXPECT_EQ(s.reserved_text, reserved_line_1);
    EXPECT_EQ(s.reserved_number, 1.5f);
    EXPECT_EQ(s.output_directory, c.directory);
    EXPECT_EQ(s.saying, c.saying);
    // Exact comparison of floats works here, since whole numbers of this size and 1.5 have exact
    // binary forms.
    EXPECT_EQ(s.colour_slots, c.slots);
    EXPECT_NE(program.channels.find(1), nullptr);  // left open
  }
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
