#pragma once
// The file that an import makes QUOTES.BBS from: a Linux path as given
// (from the working directory), or standard input for "-". It is read
// whole by the process as it stands, so as the user the run acts as, and
// made into a quote list in code page 437 (list_conversion.hpp), as the
// terminal's UTF-8 is made into the PC's keys. A termination signal breaks
// the reading off, also of a terminal or a pipe that never ends.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/translation/list_conversion.hpp"

namespace tarnivello::platform {

// The most an import reads: far more than any list a run would want to
// read twice, and little enough that the run does not take the machine's
// memory.
inline constexpr std::size_t largest_import_source = std::size_t{1} << 30;

struct ImportSource {
  enum class Outcome { read, failed, interrupted };
  Outcome outcome = Outcome::failed;
  std::string reason;  // why it failed, in the host's words
  ConvertedList list;  // what was read, once read
};

ImportSource read_import_source(const std::string& name, ListForm form,
                               Characters characters = Characters::plain_forms);

// A text typed at the terminal (a value of --set) made into code page 437
// as a one-line source is: the same characters, the same plain forms, the
// same reasons for what cannot be written. At most one quote comes out.
ConvertedList convert_typed_text(std::string_view utf8);

}  // namespace tarnivello::platform
