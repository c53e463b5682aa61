#pragma once
// --set: named values written into TN.CFG in the working directory, each
// on its own line, and every other byte of the file kept as it stood (the
// notes after line 13 too). A text is written as the setup dialogue
// writes an answer, between double quotes when it holds a comma, so that
// it reads back as one field; a value that no line can carry is refused
// and the file stays as it was. The file is replaced whole, under the
// directory's lock, as the setup dialogue replaces it.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host.hpp"
#include "services/text.hpp"

namespace tarnivello {

// The names --set takes are those of `setting_set_names` (settings.hpp),
// the lines 3 to 13 of TN.CFG; the colours begin here.
inline constexpr std::size_t first_colour_line = 5;

// The line a name writes: one of `setting_set_names`, or colour-1 to colour-9 for
// the colour slots; nothing for any other name.
std::optional<std::size_t> setting_line(std::string_view name);
// Every name, for a usage error: "directory, saying, frame-colour, ...,
// key-colour (or colour-1 to colour-9)".
std::string setting_names_text();
// A colour as --set takes it: 0 to 15 in decimal digits, or its name as
// --check shows it, a blank or a hyphen between the words, in any letter
// case ("light magenta", "Light-Magenta"); nothing otherwise.
std::optional<int> colour_from(std::string_view text);

// One value of --set: the line it goes to, and the value as given: UTF-8
// for the directory and the saying, a colour's number for the rest.
struct SettingRequest {
  std::size_t line = 0;
  std::string value;
};
// One value to write: the line and its bytes in code page 437 (a colour
// as its number).
struct SettingValue {
  std::size_t line = 0;
  Text value;
};

// TN.CFG as it stands (nothing when it is missing) with the values
// written into their lines; a later value for a line wins over an earlier
// one. Each line written ends in CR LF; every other byte stays. A missing
// file becomes the thirteen lines the first run writes (the question's
// example as the saying), which needs the output directory among the
// values. Raises 5 with the reason when a value cannot be carried by its
// line, or the file does not hold thirteen lines that end in CR.
std::string edited_settings(const std::optional<std::string>& old,
                            std::span<const SettingValue> values);

// Makes a text typed in UTF-8 into code page 437; raises 5 with the
// reason where it cannot.
using CodePageConversion = Text (*)(std::string_view utf8);

// The whole of --set on a host: the texts made into code page 437, the
// output directory checked as a run would use it, then TN.CFG read and
// replaced under the directory's lock. Nothing on standard output; a
// refusal or failure is its one line on standard error and status 1, with
// TN.CFG as it was. With verbose, one line on standard error: what was
// written, where. Gives the exit status (128+n after signal n).
int set_settings(platform::Host& host, std::span<const SettingRequest> requests,
                 CodePageConversion to_code_page, bool verbose = false);

}  // namespace tarnivello
