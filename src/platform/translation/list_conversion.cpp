#include "platform/translation/list_conversion.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "platform/translation/plain_forms.hpp"

namespace tarnivello::platform {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
constexpr std::string_view fortune_end = "%";
constexpr std::string_view left_out_words = "; the quote is left out";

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

std::string control_fault(char32_t code, std::string_view utf8) {
  std::string name = character_name(code, utf8);
  if (code == 26) return name + " would end the list there";
  if (code == '\r') return name + ", a CR without its LF, is a control character";
  return name + " is a control character";
}

std::string fault_text(const TextFault& fault) {
  switch (fault.kind) {
    case TextFault::Kind::invalid_utf8:
      return "invalid UTF-8 (byte 0x" + hex(static_cast<unsigned>(fault.code), 2) + ")";
    case TextFault::Kind::control:
      return control_fault(fault.code, fault.utf8);
    case TextFault::Kind::control_picture:
      return character_name(fault.code, fault.utf8) +
             " is in code page 437 only as the picture of control byte " +
             std::to_string(fault.picture);
    case TextFault::Kind::no_form:
      break;
  }
  return character_name(fault.code, fault.utf8) + " has no code page 437 form";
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
  QuoteMaker(bool one_blank, Characters characters, ConvertedList& list)
      : one_blank_(one_blank), characters_(characters), list_(list) {}

  void make(std::span<const Line> lines) {
    quote_.clear();
    line_.plain = false;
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
    if (line_.plain) ++list_.plain;
  }

 private:
  // Gives false, with the quote left out, at the line's first fault.
  bool take(const Line& line) {
    line_.bytes.clear();
    line_.fault.reset();
    append_cp437(line.text, characters_, line_);
    if (line_.fault) {
      leave_out(line.number, line_.fault->column, fault_text(*line_.fault));
      return false;
    }
    std::string_view bytes = line_.bytes;
    while (!bytes.empty()) {
      std::size_t blank_at = bytes.find_first_of(" \t");
      put(bytes.substr(0, blank_at));
      if (blank_at == std::string_view::npos) break;
      blank();
      bytes.remove_prefix(blank_at + 1);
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
  const Characters characters_;
  ConvertedList& list_;
  Cp437Text line_;  // the line being taken, in code page 437
  std::string quote_;
  std::uint64_t size_ = 0;
  std::uint64_t blanks_ = 0;
};

}  // namespace

ConvertedList convert_list(std::string_view source, ListForm form, Characters characters) {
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
    QuoteMaker maker(false, characters, list);
    for (std::size_t i = 0; i < all.size(); ++i) maker.make(all.subspan(i, 1));
    return list;
  }
  QuoteMaker maker(true, characters, list);
  std::size_t start = 0;
  for (std::size_t i = 0; i <= all.size(); ++i) {
    if (i < all.size() && !ends_a_fortune(all[i])) continue;
    maker.make(all.subspan(start, i - start));
    start = i + 1;
  }
  return list;
}

}  // namespace tarnivello::platform
