#include "platform/translation/list_conversion.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include "platform/host/utf8.hpp"
#include "platform/translation/cp437.hpp"

namespace tarnivello::platform {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
constexpr std::string_view fortune_end = "%";
constexpr std::string_view left_out_words = "; the quote is left out";

// Characters that code page 437 lacks, written the plain way. A blank
// here is a blank like any other: dropped at the ends, made one with its
// neighbours in fortune's form.
struct PlainForm {
  char32_t first;
  char32_t last;
  std::string_view text;
};
constexpr PlainForm plain_forms[] = {
    {0x00A0, 0x00A0, " "},    // no-break space
    {0x00AD, 0x00AD, ""},     // soft hyphen: shown only where a line breaks
    {0x2000, 0x200A, " "},    // en quad to hair space
    {0x2010, 0x2015, "-"},    // hyphen, non-breaking hyphen, figure, en and em dash, bar
    {0x2018, 0x201B, "'"},    // single quotation marks
    {0x201C, 0x201F, "\""},   // double quotation marks
    {0x2026, 0x2026, "..."},  // horizontal ellipsis
    {0x202F, 0x202F, " "},    // narrow no-break space
    {0x2032, 0x2032, "'"},    // prime
    {0x2033, 0x2033, "\""},   // double prime
    {0x2039, 0x2039, "<"},    // single angle quotation marks
    {0x203A, 0x203A, ">"},
    {0x205F, 0x205F, " "},    // medium mathematical space
    {0x2212, 0x2212, "-"},    // minus sign
    {0x3000, 0x3000, " "},    // ideographic space
};

std::optional<std::string_view> plain_form(char32_t code) {
  for (const PlainForm& form : plain_forms) {
    if (code >= form.first && code <= form.last) return form.text;
  }
  return std::nullopt;
}

// Whether a warning may show the character itself: not a control, nor a
// character that draws nothing or turns the text around it.
bool shown_as_itself(char32_t code) {
  if (code < 0xA0) return code >= 0x20 && code < 0x7F;
  struct Range {
    char32_t first;
    char32_t last;
  };
  constexpr Range unseen[] = {
      {0x00AD, 0x00AD},   {0x0300, 0x036F},   {0x061C, 0x061C}, {0x115F, 0x1160},
      {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F}, {0x2028, 0x202E},
      {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFDD0, 0xFDEF}, {0xFE00, 0xFE0F},
      {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB}, {0xE0000, 0xE0FFF},
  };
  if ((code & 0xFFFE) == 0xFFFE) return false;  // a noncharacter
  return std::none_of(std::begin(unseen), std::end(unseen), [&](const Range& range) {
    return code >= range.first && code <= range.last;
  });
}

std::string hex(unsigned value, int digits) {
  static constexpr char digit[] = "0123456789ABCDEF";
  std::string text;
  while (digits-- > 0 || value != 0) {
    text.insert(text.begin(), digit[value & 15]);
    value >>= 4;
  }
  return text;
}

// "U+20AC (€)", or "U+0008 (Ctrl-H)" for a control; the character itself
// only where it shows as itself.
std::string character_name(char32_t code, std::string_view utf8) {
  std::string name = "U+" + hex(static_cast<unsigned>(code), 4);
  if (code < 0x20) return name + " (Ctrl-" + static_cast<char>('@' + code) + ")";
  if (shown_as_itself(code)) return name + " (" + std::string(utf8) + ")";
  return name;
}

bool control_character(char32_t code) {
  return code < 0x20 || (code >= 0x7F && code < 0xA0);
}

std::string control_fault(char32_t code, std::string_view utf8) {
  std::string name = character_name(code, utf8);
  if (code == 26) return name + " would end the list there";
  if (code == '\r') return name + ", a CR without its LF, is a control character";
  return name + " is a control character";
}

struct Line {
  std::string_view text;  // without its line end
  std::uint64_t number;
};

// The source's lines, each without its LF or CR LF; a last line without a
// line end is a line too.
std::vector<Line> lines_of(std::string_view source) {
  std::vector<Line> lines;
  std::uint64_t number = 0;
  while (!source.empty()) {
    std::size_t end = source.find('\n');
    std::string_view text = source.substr(0, end);
    if (end != std::string_view::npos && text.ends_with('\r')) text.remove_suffix(1);
    lines.push_back({text, ++number});
    source.remove_prefix(end == std::string_view::npos ? source.size() : end + 1);
  }
  return lines;
}

// One quote made of its lines, joined with a blank.
class QuoteMaker {
 public:
  QuoteMaker(bool one_blank, ConvertedList& list) : one_blank_(one_blank), list_(list) {}

  void make(std::span<const Line> lines) {
    quote_.clear();
    size_ = 0;
    blanks_ = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) blank();
      if (!take(lines[i])) return;
    }
    if (size_ == 0) return;  // a blank quote is no quote
    if (size_ > longest_quote) {
      leave_out(lines.front().number, 1,
                "the quote is " + std::to_string(size_) +
                    " bytes long in code page 437, more than the " +
                    std::to_string(longest_quote) + " a run reads as one line");
      return;
    }
    list_.quotes.push_back(quote_);
  }

 private:
  // Gives false, with the quote left out, at the line's first fault.
  bool take(const Line& line) {
    std::uint64_t column = 0;
    for (std::size_t at = 0; at < line.text.size();) {
      ++column;
      Utf8Character character = utf8_character(line.text.substr(at));
      if (character.length == 0) {
        auto byte = static_cast<unsigned char>(line.text[at]);
        leave_out(line.number, column, "invalid UTF-8 (byte 0x" + hex(byte, 2) + ")");
        return false;
      }
      std::string_view utf8 = line.text.substr(at, character.length);
      at += character.length;
      char32_t code = character.code;
      if (code == ' ' || code == '\t') {
        blank();
      } else if (control_character(code)) {
        leave_out(line.number, column, control_fault(code, utf8));
        return false;
      } else if (code < 0x7F) {
        put(utf8);
      } else if (std::optional<std::uint8_t> byte = cp437_byte(utf8);
                 byte && *byte >= 32 && *byte != 127) {
        char bytes[] = {static_cast<char>(*byte)};
        put(std::string_view(bytes, 1));
      } else if (std::optional<std::string_view> plain = plain_form(code)) {
        if (*plain == " ") {
          blank();
        } else {
          put(*plain);
        }
      } else if (byte) {
        leave_out(line.number, column,
                  character_name(code, utf8) + " is in code page 437 only as the picture of "
                                               "control byte " + std::to_string(*byte));
        return false;
      } else {
        leave_out(line.number, column,
                  character_name(code, utf8) + " has no code page 437 form");
        return false;
      }
    }
    return true;
  }

  // Blanks wait until something follows them: those at the end are dropped.
  void blank() {
    if (size_ > 0) blanks_ = one_blank_ ? 1 : blanks_ + 1;
  }

  // Past the longest quote only the size is kept, for the warning.
  void put(std::string_view bytes) {
    if (bytes.empty()) return;
    size_ += blanks_ + bytes.size();
    if (size_ <= longest_quote) {
      quote_.append(static_cast<std::size_t>(blanks_), ' ');
      quote_ += bytes;
    }
    blanks_ = 0;
  }

  void leave_out(std::uint64_t line, std::uint64_t column, std::string why) {
    list_.left_out.push_back({line, column, std::move(why) + std::string(left_out_words)});
  }

  const bool one_blank_;
  ConvertedList& list_;
  std::string quote_;
  std::uint64_t size_ = 0;
  std::uint64_t blanks_ = 0;
};

}  // namespace

ConvertedList convert_list(std::string_view source, ListForm form) {
  if (source.starts_with(byte_order_mark)) source.remove_prefix(byte_order_mark.size());
  const std::vector<Line> lines = lines_of(source);
  auto ends_a_fortune = [](const Line& line) { return line.text == fortune_end; };
  if (form == ListForm::found) {
    form = std::any_of(lines.begin(), lines.end(), ends_a_fortune) ? ListForm::fortune
                                                                    : ListForm::lines;
  }
  ConvertedList list;
  list.form = form;
  const std::span<const Line> all(lines);
  if (form == ListForm::lines) {
    QuoteMaker maker(false, list);
    for (std::size_t i = 0; i < all.size(); ++i) maker.make(all.subspan(i, 1));
    return list;
  }
  QuoteMaker maker(true, list);
  std::size_t start = 0;
  for (std::size_t i = 0; i <= all.size(); ++i) {
    if (i < all.size() && !ends_a_fortune(all[i])) continue;
    maker.make(all.subspan(start, i - start));
    start = i + 1;
  }
  return list;
}

}  // namespace tarnivello::platform
