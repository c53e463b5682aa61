#pragma once
// Text shown to the operator, on standard output or standard error, made
// so that it never carries a control code that their terminal would act
// on: no C0 byte, no DEL, no C1 code (U+0080 to U+009F, raw or as UTF-8),
// and no Unicode format control that reorders or hides what is shown.
// Two forms, for the two kinds of bytes a run shows:
// - host text: names, causes and messages of this host, which speaks
//   UTF-8: well-formed UTF-8 stays as it is ("Ü"); every other byte, and
//   the UTF-8 of a C1 code (C2 80 to C2 9F), is written as \xNN; a format
//   control (the bidi marks, embeddings, overrides and isolates, the
//   zero-width characters, the byte-order mark, the line and paragraph
//   separators) as \u{202E}.
// - board bytes: what the callers are shown (the saying, a quote), which
//   are code page 437: each byte drawn as its glyph, the way a caller's
//   terminal draws it, but the control bytes, which a caller's terminal
//   acts on, written as escapes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnivello {

// Host text as a part of a one-line message: a control byte is written as
// \xNN (\x0a for LF), so the line stays one line.
std::string one_line_text(std::string_view bytes);
// Host text as a value in a message: in double quotes, with LF, CR and tab
// written as \n, \r and \t, the double quote and the backslash as \" and
// \\, and the rest as one_line_text writes it.
std::string printable_text(std::string_view bytes);

// Board bytes as a value in a message: in double quotes, each byte as its
// code page 437 glyph in UTF-8 ("\x82" as "é"), but the control bytes 0 to
// 31 and 127 written as escapes (\x1b, \n), not as their pictures, and the
// double quote and the backslash as \" and \\.
std::string board_text(std::string_view bytes);

// A count with its noun, as words shown say it: "1 line", "5 lines".
std::string counted(std::uint64_t count, std::string_view one, std::string_view many);

// The length of the well-formed UTF-8 character at the start of the bytes
// (1 for an ASCII byte), or 0 when they begin with none: a stray
// continuation byte, a lead byte without its continuation bytes, an
// overlong form, a surrogate or a code point above U+10FFFF.
std::size_t utf8_character_length(std::string_view bytes) noexcept;

}  // namespace tarnivello
