#pragma once
// The file that an import makes QUOTES.BBS from: a Linux path as given
// (from the working directory), or standard input for "-". It is read
// whole by the process as it stands, so as the user the run acts as, and
// made into a quote list in code page 437 (list_conversion.hpp), as the
// terminal's UTF-8 is made into the PC's keys. A termination signal breaks
// the reading off, also of a terminal or a pipe that never ends.
//
// UTF-8 unless told otherwise: a source that begins with a UTF-16
// byte-order mark is read as UTF-16, and one of an encoding named is read
// through the C library's iconv(3) into UTF-8 first (a byte sequence that
// is none of it then stands as one quote's fault).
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
  enum class Outcome { read, failed, refused, interrupted };
  Outcome outcome = Outcome::failed;
  std::string path;    // refused: the directory or link at fault
  std::string reason;  // why it failed, in the host's words; refused: what to do
  ConvertedList list;  // what was read, once read
  std::string encoding;  // what it was read as, when not UTF-8: the name given, or "UTF-16"
  // When more than a tenth of its quotes are not text (mostly_not_text):
  // what it looks like and how to name its encoding.
  std::string not_text;
};

// Whether more than a tenth of the quotes read hold bytes that are not
// text (invalid UTF-8, a NUL, a control byte no text holds).
bool mostly_not_text(const ConvertedList& list);

// Whether iconv(3) reads that encoding (a name without "/", whose
// conversions are not the source's).
bool encoding_known(const std::string& encoding);

// `options.encoding` names the source's encoding (empty: UTF-8, or UTF-16
// by its byte-order mark). Each quote goes to the sink as it is made.
ImportSource read_import_source(const std::string& name, const ListOptions& options,
                                const QuoteSink& sink);

// A text typed at the terminal (a value of --set) made into code page 437
// as a one-line source is: the same characters, the same plain forms, the
// same reasons for what cannot be written. At most one quote comes out.
ConvertedList convert_typed_text(std::string_view utf8);

}  // namespace tarnivello::platform
