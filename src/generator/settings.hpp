#pragma once
// TN.CFG, read field by field into the run's settings.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "generator/program.hpp"

namespace tarnivello {

inline constexpr char settings_file_name[] = "TN.CFG";
// Said when something else stands at the name.
inline constexpr char settings_file_is_a_file[] =
    "the settings are read from a file that the setup questions replace, so it must be a "
    "regular file";

// What each of the thirteen lines holds, for messages.
inline constexpr const char* setting_names[settings_lines] = {
    "the reserved text",
    "the reserved number",
    "the output directory",
    "the saying",
    "colour slot 1 (the title-box frame)",
    "colour slot 2 (the title)",
    "colour slot 3 (the author)",
    "colour slot 4 (the separator rules)",
    "colour slot 5 (the saying)",
    "colour slot 6 (the quote)",
    "colour slot 7 (unused)",
    "colour slot 8 (\"Press (\" and \") To Continue \")",
    "colour slot 9 (the key sign)",
};

// The name `--set` knows each line by ("saying", "title-colour"); empty for
// the reserved lines.
inline constexpr const char* setting_set_names[settings_lines] = {
    "",            "",             "directory",    "saying",      "frame-colour",
    "title-colour", "author-colour", "rule-colour", "saying-colour", "quote-colour",
    "unused-colour", "press-colour", "key-colour",
};

// What mends TN.CFG's line ends, in a shell on the host: each line ends in
// one CR and its LF.
inline constexpr char settings_line_end_mend[] = "LC_ALL=C sed -i 's/\\r*$/\\r/' TN.CFG";

// Thirteen separate field reads from channel 1, each its own step. A file
// that ends early fails with the line it ends at and the setting that was
// to be read.
void read_settings(Program& program);

// The cause of a TN.CFG that ends before the value of `line` (1 to 13),
// with the file's line ends as the reader found them.
std::string early_end_reason(std::size_t line, const LineShape& shape);

// What every later cause ends with when TN.CFG's lines ended in LF alone
// (or it held an LF without CR), which moved its values; empty otherwise.
std::string settings_cause_note(const LineShape& shape);

// Whether the value of `line` (2 to 13) was read from the line that the
// value before it was read from: that value ended there (at a comma, a
// closing double quote, or a blank after a number) and left the rest of
// its line to this one. `read_from` holds the line each value was read
// from, in their order.
bool read_from_line_before(std::span<const std::uint64_t> read_from, std::size_t line);

// The lines of values as an editor counts them, from the lines the reader
// counted (`lines`, each CR a line end) and the CRs with no LF after them
// before each value: in a file whose lines end in CR LF, such a CR stands
// inside an editor's line. A file with no CR LF keeps the reader's count.
void place_on_editor_lines(SettingsReading& reading);

// Whether the value of line 3 or 4 was read from its line and the value
// after it from the same line: a comma (or closing double quote) split the
// line's text.
bool split_off_its_line(const SettingsReading& reading, std::size_t line);

// The warnings of an output directory or a saying split off its line, with
// the way to write it whole: `whole_lines` holds lines 3 and 4 of the file
// as they stand (empty when not known). "TN.CFG:4: the saying ends at a
// comma and reads as ...; write it as "..." or tarnivello --set ...".
std::vector<std::string> split_value_warnings(const Settings& settings,
                                              const SettingsReading& reading,
                                              const std::array<Text, 2>& whole_lines = {});

// A value read away from its own line, where the shift starts: the line it
// was read from, and why with the mend.
struct ShiftedValue {
  std::size_t line = 0;          // its own line, 1 to 13
  std::uint64_t read_from = 0;   // the line it was read from
  std::string what;              // "colour slot 1 (...) is read from line 4, not line 5: ..."
};

// Every place where the values of `count` lines (from line 1) start to
// stand away from their own lines, or away by another count of lines. No
// place when TN.CFG's lines end in LF alone: then every value stands on
// line 1, and the note of its line ends tells why.
std::vector<ShiftedValue> shifted_values(const SettingsReading& reading, std::size_t count,
                                         const std::array<Text, 2>& whole_lines = {});

// How TN.CFG's value at `line` is typed for --set in a shell: the text in
// single quotes, as UTF-8 (code page 437 bytes as their glyphs, or UTF-8
// left as it is); empty when it holds a control byte.
std::string set_argument(std::size_t line, const Text& value);

// Said of a saying in UTF-8, with what callers see and the mend; empty
// when it is not UTF-8.
std::string utf8_saying_text(const Text& saying);

// The run's own warnings of how TN.CFG was read: every value split off or
// moved off its line, with its mend; the saying in UTF-8, with what callers
// see; and an LF that ends no line, when nothing else is warned of.
std::vector<std::string> settings_warnings(const Settings& settings,
                                           const SettingsReading& reading,
                                           const std::array<Text, 2>& whole_lines = {});

}  // namespace tarnivello
