#include "platform/translation/plain_forms.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/host/utf8.hpp"
#include "platform/translation/cp437.hpp"
#include "platform/translation/plain_forms_table.hpp"

namespace tarnivello::platform {

namespace {

namespace table = plain_forms_table;

constexpr std::uint8_t step_flag = 32;  // the table's own: a form that counts up

bool control_character(char32_t code) {
  return (code < 0x20 && code != '\t') || (code >= 0x7F && code < 0xA0);
}

char32_t last_of(const table::Entry& entry) { return entry.first + entry.span; }

// The characters below U+0800 (Latin, Greek, Cyrillic and their marks)
// are looked up directly, the rest by a search of the table.
constexpr char32_t direct_codes = 0x800;

const table::Entry* entry_of(char32_t code) {
  static const std::array<std::uint16_t, direct_codes> direct = [] {
    std::array<std::uint16_t, direct_codes> index{};  // the entry's place + 1, or 0
    for (std::size_t i = 0; i < table::entry_count && table::entries[i].first < direct_codes; ++i) {
      for (char32_t c = table::entries[i].first; c <= last_of(table::entries[i]); ++c) {
        if (c < direct_codes) index[c] = static_cast<std::uint16_t>(i + 1);
      }
    }
    return index;
  }();
  if (code < direct_codes) return direct[code] == 0 ? nullptr : &table::entries[direct[code] - 1];
  const table::Entry* end = table::entries + table::entry_count;
  const table::Entry* found =
      std::lower_bound(table::entries, end, code,
                       [](const table::Entry& entry, char32_t c) { return last_of(entry) < c; });
  return found == end || code < found->first ? nullptr : found;
}

// The code page's byte for a character, as cp437_byte gives it.
std::optional<std::uint8_t> own_byte(char32_t code, std::string_view utf8) {
  static const std::array<std::uint8_t, direct_codes> direct = [] {
    std::array<std::uint8_t, direct_codes> bytes{};  // 0: none
    for (int byte = 1; byte < 255; ++byte) {
      std::string_view glyph = cp437_glyph(static_cast<std::uint8_t>(byte));
      Utf8Character character = utf8_character(glyph);
      if (character.code < direct_codes && character.length == glyph.size() &&
          cp437_byte(glyph) == byte) {
        bytes[character.code] = static_cast<std::uint8_t>(byte);
      }
    }
    return bytes;
  }();
  if (code >= direct_codes) return cp437_byte(utf8);
  if (direct[code] == 0) return std::nullopt;
  return direct[code];
}

bool greek_block(char32_t code) { return code >= 0x0370 && code <= 0x03FF; }

// The code page's sign for a Greek letter standing alone, or 0.
std::uint8_t greek_sign(char32_t code) {
  const table::Sign* end = table::signs + table::sign_count;
  const table::Sign* found = std::lower_bound(
      table::signs, end, code, [](const table::Sign& sign, char32_t c) { return sign.code < c; });
  return found != end && found->code == code ? found->byte : 0;
}

enum class Case { none, small, capital };

// What a character read alone is, for its neighbours' capitals.
Case case_of(char32_t code) {
  if (code >= 'A' && code <= 'Z') return Case::capital;
  if (code >= 'a' && code <= 'z') return Case::small;
  if (code < 0x80) return Case::none;
  std::optional<PlainForm> form = plain_form(code);
  if (!form || form->length == 0) return Case::none;
  if (form->has(PlainForm::capital)) return Case::capital;
  char first = form->bytes[0];
  return first >= 'a' && first <= 'z' ? Case::small : Case::none;
}

// Overstrike: how many characters from `at` draw one, and which.
struct Overstrike {
  char32_t code = 0;
  std::string_view utf8;  // its bytes
  std::size_t end = 0;    // where the drawing ends, in bytes
  std::size_t columns = 0;
};

Overstrike overstrike(std::string_view text, std::size_t at, Utf8Character drawn) {
  Overstrike found{drawn.code, text.substr(at, drawn.length), at + drawn.length, 1};
  for (;;) {
    std::size_t next = found.end;
    if (next >= text.size() || text[next] != '\b') return found;
    Utf8Character over = utf8_character(text.substr(next + 1));
    if (over.length == 0 || over.code == '\b' || control_character(over.code)) return found;
    if (over.code == found.code || found.code == '_') {
      found.code = over.code;
      found.utf8 = text.substr(next + 1, over.length);
    } else if (over.code != '_') {
      return found;
    }
    found.end = next + 1 + over.length;
    found.columns += 2;
  }
}

class Converter {
 public:
  Converter(std::string_view text, Characters characters, Cp437Text& into)
      : text_(text), exact_(characters == Characters::exact), into_(into) {}

  void run() {
    std::size_t column = 0;
    for (std::size_t at = 0; at < text_.size();) {
      start_ = into_.bytes.size();
      if (std::size_t plain = ascii_run(at); plain > 0) {
        into_.bytes.append(text_.substr(at, plain));
        start_ = into_.bytes.size() - 1;
        char last = text_[at + plain - 1];
        after(last >= 'A' && last <= 'Z', false, false);
        at += plain;
        column += plain;
        continue;
      }
      ++column;
      Utf8Character character = utf8_character(text_.substr(at));
      if (character.length == 0) {
        fault(TextFault::Kind::invalid_utf8, column, static_cast<std::uint8_t>(text_[at]),
              text_.substr(at, 1));
        return;
      }
      std::size_t end = at + character.length;
      char32_t code = character.code;
      std::string_view utf8 = text_.substr(at, character.length);
      if (!exact_ && code != '\b' && !control_character(code)) {
        Overstrike drawn = overstrike(text_, at, character);
        if (drawn.end != end) {
          into_.plain = true;
          code = drawn.code;
          utf8 = drawn.utf8;
          column += drawn.columns - 1;
          end = drawn.end;
        }
      }
      at = end;
      if (!take(code, utf8, at)) {
        fault(fault_kind_, column, code, utf8);
        return;
      }
    }
  }

 private:
  // How many printable ASCII characters from `at` are written as they
  // are: all up to the next other byte but one a backspace follows.
  std::size_t ascii_run(std::size_t at) const {
    std::size_t end = at;
    while (end < text_.size() && text_[end] >= 0x20 && text_[end] < 0x7F) ++end;
    if (end < text_.size() && text_[end] == '\b' && end > at) --end;
    return end - at;
  }

  // Writes one character; gives false when it has no form.
  bool take(char32_t code, std::string_view utf8, std::size_t next) {
    if (code < 0x80 && !control_character(code)) {
      into_.bytes += static_cast<char>(code);
      after(code >= 'A' && code <= 'Z', false, false);
      return true;
    }
    if (control_character(code)) {
      fault_kind_ = TextFault::Kind::control;
      return false;
    }
    // The code page's characters are themselves; of them only the Greek
    // letters have plain forms, for a Greek word.
    std::optional<std::uint8_t> byte = own_byte(code, utf8);
    bool own = byte && *byte >= 32 && *byte != 127;
    if (own && !greek_block(code)) {
      into_.bytes += static_cast<char>(*byte);
      after(false, false, false);
      return true;
    }
    std::optional<PlainForm> form = plain_form(code);
    if (form && exact_ && !form->has(PlainForm::typographic)) form.reset();
    if (form && form->has(PlainForm::greek)) {
      if (form->sign != 0 && !previous_greek_ && !next_is_greek(next)) {
        into_.bytes += static_cast<char>(form->sign);
        after(false, false, false);
        return true;
      }
      write(*form, next, code);
      return true;
    }
    if (own) {
      into_.bytes += static_cast<char>(*byte);
      after(false, false, false);
      return true;
    }
    if (form) {
      write(*form, next, code);
      return true;
    }
    fault_kind_ = byte ? TextFault::Kind::control_picture : TextFault::Kind::no_form;
    picture_ = byte.value_or(0);
    return false;
  }

  // A mark after a letter that makes a letter of the code page with it.
  void compose(char32_t mark, char& letter) const {
    const table::Composition* end = table::compositions + table::composition_count;
    auto base = static_cast<std::uint8_t>(letter);
    const table::Composition* found = std::lower_bound(
        table::compositions, end, std::pair{mark, base},
        [](const table::Composition& made, std::pair<char32_t, std::uint8_t> key) {
          return made.mark != key.first ? made.mark < key.first : made.base < key.second;
        });
    if (found != end && found->mark == mark && found->base == base) {
      letter = static_cast<char>(found->composed);
    }
  }

  void write(const PlainForm& form, std::size_t next, char32_t code) {
    std::string text(form.text());
    if (form.has(PlainForm::greek_upsilon) && previous_greek_vowel_) {
      std::replace(text.begin(), text.end(), 'y', 'u');
      std::replace(text.begin(), text.end(), 'Y', 'U');
    }
    bool capital = form.has(PlainForm::capital);
    if (capital && text.size() > 1 && !in_capitals(next)) {
      std::transform(text.begin() + 1, text.end(), text.begin() + 1, [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      });
    }
    into_.bytes += text;
    if (!form.has(PlainForm::typographic)) into_.plain = true;
    if (form.length == 0) {  // nothing written: the neighbours see past it
      if (one_byte_ != std::string::npos) compose(code, into_.bytes[one_byte_]);
      return;
    }
    after(capital, form.has(PlainForm::greek), form.has(PlainForm::greek_vowel));
    one_byte_ = std::string::npos;  // a mark composes only with a letter written as itself
  }

  // A capital of several letters is all capitals beside other capitals.
  bool in_capitals(std::size_t next) const {
    Utf8Character following = following_character(next);
    Case next_case = following.length == 0 ? Case::none : case_of(following.code);
    if (next_case != Case::none) return next_case == Case::capital;
    return previous_capital_;
  }

  bool next_is_greek(std::size_t next) const {
    Utf8Character following = following_character(next);
    if (following.length == 0 || following.code < 0x80) return false;
    std::optional<PlainForm> form = plain_form(following.code);
    return form && form->has(PlainForm::greek);
  }

  // The next character from `at` that is written as something.
  Utf8Character following_character(std::size_t at) const {
    for (;;) {
      Utf8Character following = utf8_character(text_.substr(at));
      if (following.length == 0 || following.code < 0x80) return following;
      std::optional<PlainForm> form = plain_form(following.code);
      if (!form || form->length != 0) return following;
      at += following.length;
    }
  }

  // What the character just written tells the next: the byte it wrote, when
  // it wrote itself as one, for a mark to compose with.
  void after(bool capital, bool greek, bool greek_vowel) {
    one_byte_ = into_.bytes.size() == start_ + 1 ? start_ : std::string::npos;
    previous_capital_ = capital;
    previous_greek_ = greek;
    previous_greek_vowel_ = greek_vowel;
  }

  void fault(TextFault::Kind kind, std::size_t column, char32_t code, std::string_view utf8) {
    into_.fault = TextFault{kind, column, code, utf8, picture_};
  }

  const std::string_view text_;
  const bool exact_;
  Cp437Text& into_;
  std::size_t start_ = 0;  // where the character being written starts in into_.bytes
  std::size_t one_byte_ = std::string::npos;
  bool previous_capital_ = false;
  bool previous_greek_ = false;
  bool previous_greek_vowel_ = false;
  TextFault::Kind fault_kind_ = TextFault::Kind::no_form;
  std::uint8_t picture_ = 0;
};

}  // namespace

std::optional<PlainForm> plain_form(char32_t code) {
  const table::Entry* found = entry_of(code);
  if (found == nullptr) return std::nullopt;
  PlainForm form;
  form.length = found->length;
  form.flags = static_cast<std::uint8_t>(found->flags & ~step_flag);
  std::copy_n(table::text + found->offset, found->length, form.bytes);
  if ((found->flags & PlainForm::greek) != 0) form.sign = greek_sign(code);
  if ((found->flags & step_flag) != 0) {
    form.bytes[0] =
        static_cast<char>(static_cast<unsigned char>(form.bytes[0]) + (code - found->first));
  }
  return form;
}

void append_cp437(std::string_view utf8, Characters characters, Cp437Text& into) {
  if (into.fault) return;
  Converter(utf8, characters, into).run();
}

Cp437Text to_cp437(std::string_view utf8, Characters characters) {
  Cp437Text text;
  append_cp437(utf8, characters, text);
  return text;
}

}  // namespace tarnivello::platform
