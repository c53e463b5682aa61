#pragma once
// TN.CFG, read field by field into the run's settings.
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

// The warnings of an output directory or a saying split off its line: the
// value of line 3 or 4 read from that line, and the next one from the same
// line. "TN.CFG:4: the saying ends at a comma and reads as ...".
std::vector<std::string> split_value_warnings(const Settings& settings,
                                              const SettingsReading& reading);

}  // namespace tarnivello
