#pragma once
// UTF-8 text as code page 437, with a plain form for each character the
// code page lacks: a letter with marks as its base letter (ã a, ł l, Ó O;
// é, ü, ñ stay), a ligature or compatibility form as its letters (ﬁ fi),
// the common symbols as their ASCII spellings (© (C), € EUR, → ->),
// Cyrillic by ICAO Doc 9303 (Что Chto) and Greek by ELOT 743. The table
// is made by tools/plain_forms.py from the Unicode character database.
//
// Around the table, what a character's neighbours decide:
// - a Greek word is written wholly in Latin; a Greek letter standing alone
//   is the code page's sign where it has one (π, Σ, µ for μ);
// - a character written as nothing (a combining mark, the soft hyphen, ь)
//   is passed over when the neighbours are looked at, and a combining
//   mark after a letter makes the code page's letter of the two where it
//   has one (e and U+0301 é, U and U+0308 Ü);
// - υ after α, ε, η or ο is written u (ου ou, αυ au);
// - a capital whose form is several letters is written capitalised (Ч Ch,
//   Œ Oe), or in capitals when the next letter is a capital too, or when
//   no letter follows and the one before is a capital (ЩИ SHCHI, ПЛЮЩ
//   PLIUSHCH);
// - overstrike, a character, a backspace and the same character or an
//   underline ("x\bx", "_\bx", "x\b_"), is the letter it draws.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnivello::platform {

// Whether plain forms are used, or only the punctuation written plainly
// since the first import (curly quotes straight, dashes "-", "…" "...",
// the wide and no-break spaces a blank, the soft hyphen nothing).
enum class Characters { plain_forms, exact };

inline constexpr std::size_t longest_plain_form = 8;  // in bytes

// One character's entry in the table.
struct PlainForm {
  char bytes[longest_plain_form] = {};
  std::uint8_t length = 0;
  std::uint8_t flags = 0;
  std::uint8_t sign = 0;  // a Greek letter's code page 437 sign when it stands alone, or 0

  // The flags, as tools/plain_forms.py writes them.
  static constexpr std::uint8_t typographic = 1;  // kept under Characters::exact, not counted
  static constexpr std::uint8_t capital = 2;
  static constexpr std::uint8_t greek = 4;
  static constexpr std::uint8_t greek_vowel = 8;     // α ε η ο
  static constexpr std::uint8_t greek_upsilon = 16;  // υ without dialytika

  std::string_view text() const { return {bytes, length}; }  // code page 437
  bool has(std::uint8_t flag) const { return (flags & flag) != 0; }
};

// The character's entry, read alone; none when it has no plain form (a
// character the code page holds has none, but for the Greek letters).
std::optional<PlainForm> plain_form(char32_t code);

// The first character of the text that has no code page 437 form.
struct TextFault {
  enum class Kind {
    invalid_utf8,     // `code` is the byte
    control,          // a control character other than the tab
    control_picture,  // in the code page only as the picture of control byte `picture`
    no_form,
  };
  Kind kind = Kind::no_form;
  std::size_t column = 0;  // in characters from 1; a byte that is no UTF-8 counts as one
  char32_t code = 0;
  std::string_view utf8;  // the character's bytes in the text
  std::uint8_t picture = 0;
};

struct Cp437Text {
  std::string bytes;               // a tab stays a tab; a space of another width is a blank
  bool plain = false;              // a plain form was written (the punctuation above aside)
  std::optional<TextFault> fault;  // the bytes stop before it
};

// The text in code page 437 bytes, added to `into` (its bytes appended,
// its flag and fault set).
void append_cp437(std::string_view utf8, Characters characters, Cp437Text& into);
Cp437Text to_cp437(std::string_view utf8, Characters characters = Characters::plain_forms);

}  // namespace tarnivello::platform
