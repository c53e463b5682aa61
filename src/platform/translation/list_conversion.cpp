#include "platform/translation/list_conversion.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "platform/host/utf8.hpp"
#include "platform/translation/cp437.hpp"
#include "platform/translation/plain_forms.hpp"

namespace tarnivello::platform {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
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

std::string fault_text(const TextFault& fault, std::string_view encoding) {
  switch (fault.kind) {
    case TextFault::Kind::invalid_utf8:
      if (!encoding.empty() && fault.code == static_cast<unsigned char>(not_in_encoding)) {
        return "a byte sequence that is not " + std::string(encoding);
      }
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

// Control bytes that no text holds, unlike a backspace (overstrike), a
// line feed, a form feed, a stray CR, Ctrl-Z or an escape sequence,
// which texts do.
bool never_in_text(char32_t code) {
  return code < 0x20 && code != 8 && code != 9 && code != 10 && code != 11 && code != 12 && code != 13 &&
         code != 26 && code != 27;
}

struct Line {
  std::string_view text;  // without its line end
  std::uint64_t number;
};

// The source's lines one by one, each without its LF or CR LF; a last
// line without a line end is a line too.
class Lines {
 public:
  explicit Lines(std::string_view source) : rest_(source) {}

  bool next(Line& line) {
    if (rest_.empty()) return false;
    const void* found = std::memchr(rest_.data(), '\n', rest_.size());
    std::size_t end = found ? static_cast<std::size_t>(static_cast<const char*>(found) -
                                                       rest_.data())
                            : rest_.size();
    std::string_view text = rest_.substr(0, end);
    if (found && text.ends_with('\r')) text.remove_suffix(1);
    line = {text, ++number_};
    rest_.remove_prefix(found ? end + 1 : end);
    return true;
  }

 private:
  std::string_view rest_;
  std::uint64_t number_ = 0;
};

// "%" alone, or with blanks after it.
bool ends_a_fortune(std::string_view text) {
  return text.starts_with('%') && text.find_first_not_of(" \t", 1) == std::string_view::npos;
}

// Looks only at the lines that begin with "%".
bool holds_a_fortune_end(std::string_view source) {
  for (std::size_t at = 0; at < source.size();) {
    const void* found = std::memchr(source.data() + at, '%', source.size() - at);
    if (!found) return false;
    std::size_t percent = static_cast<std::size_t>(static_cast<const char*>(found) -
                                                   source.data());
    if (percent == 0 || source[percent - 1] == '\n') {
      std::string_view line = source.substr(percent);
      line = line.substr(0, line.find('\n'));
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (ends_a_fortune(line)) return true;
    }
    at = percent + 1;
  }
  return false;
}


// Whether eight bytes are all blanks or printable ASCII (32 to 126), a
// word at a time: a byte below 32 or above 126 sets its high bit below.
bool eight_printable(const char* bytes) {
  constexpr std::uint64_t ones = ~std::uint64_t{0} / 255;
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  const std::uint64_t below = (word - ones * 0x20) & ~word;
  const std::uint64_t above = (word + ones * (127 - 0x7E)) | word;
  return ((below | above) & ones * 0x80) == 0;
}

// How a character below U+3100 is written when it needs no neighbours:
// its code page 437 byte (not the picture of a control byte), or the
// plain form of punctuation written plainly whatever the characters; a
// table made once, for speed.
class WrittenAlone {
 public:
  WrittenAlone() {
    for (int byte = 0; byte < 256; ++byte) {
      std::string_view glyph = cp437_glyph(static_cast<std::uint8_t>(byte));
      Utf8Character character = utf8_character(glyph);
      std::optional<std::uint8_t> found = cp437_byte(glyph);
      if (character.code < table_.size() && found && *found >= 32 && *found != 127) {
        table_[character.code] = static_cast<std::uint16_t>(*found + 1);
      }
    }
    for (char32_t code = 0x80; code < table_.size(); ++code) {
      if (table_[code] != 0) continue;
      std::optional<PlainForm> form = plain_form(code);
      if (!form || !form->has(PlainForm::typographic) || form->has(PlainForm::greek)) continue;
      table_[code] = static_cast<std::uint16_t>(from_forms | forms_.size());
      forms_.emplace_back(form->text());
    }
  }
  // Appends the character's bytes; false when it needs its neighbours.
  bool append(char32_t code, std::string& into) const {
    if (code >= table_.size() || table_[code] == 0) return false;
    const std::uint16_t entry = table_[code];
    if (entry & from_forms) {
      into += forms_[entry & ~from_forms];
    } else {
      into.push_back(static_cast<char>(entry - 1));
    }
    return true;
  }

 private:
  static constexpr std::uint16_t from_forms = 0x8000;
  std::array<std::uint16_t, 0x3100> table_{};
  std::vector<std::string> forms_;
};

const WrittenAlone& written_alone_table() {
  static const WrittenAlone table;
  return table;
}

// The line in code page 437 when no character of it needs its neighbours
// to be written (plain_forms.hpp): printable ASCII and tabs, characters
// the code page holds but the Greek letters, and the punctuation written
// plainly whatever the characters. False (`into` then undefined) for any
// other line, which the plain forms' converter takes whole.
bool written_alone(std::string_view text, std::string& into) {
  into.clear();
  const char* const bytes = text.data();
  const std::size_t size = text.size();
  for (std::size_t at = 0; at < size;) {
    auto lead = static_cast<unsigned char>(bytes[at]);
    if ((lead >= 0x20 && lead <= 0x7E) || lead == '\t') {
      std::size_t end = at + 1;
      while (end + 8 <= size && eight_printable(bytes + end)) end += 8;
      while (end < size && (static_cast<unsigned char>(bytes[end]) - 0x20u < 0x5Fu ||
                            bytes[end] == '\t')) {
        ++end;
      }
      into.append(bytes + at, end - at);
      at = end;
      continue;
    }
    if (lead < 0x80) return false;  // a control character: overstrike, or a fault
    Utf8Character character;
    if (lead >= 0xC2 && lead <= 0xDF && at + 1 < size &&
        (static_cast<unsigned char>(bytes[at + 1]) & 0xC0) == 0x80) {
      character = {static_cast<char32_t>(((lead & 0x1F) << 6) |
                                         (static_cast<unsigned char>(bytes[at + 1]) & 0x3F)),
                   2};
    } else {
      character = utf8_character(std::string_view(bytes + at, size - at));
      if (character.length == 0) return false;
    }
    const char32_t code = character.code;
    // Combining marks and Greek: the neighbours decide.
    if ((code >= 0x0300 && code < 0x0400) || (code >= 0x1F00 && code < 0x2000)) return false;
    if (!written_alone_table().append(code, into)) return false;
    at += character.length;
  }
  return true;
}

// One quote made of its lines, handed to the sink when complete.
class QuoteMaker {
 public:
  QuoteMaker(const ListOptions& options, bool fortune, ConvertedList& list,
             const QuoteSink& sink)
      : options_(options),
        kept_(options.rows == ListRows::kept),
        fortune_(fortune),
        list_(list),
        sink_(sink) {}

  void begin(std::uint64_t line) {
    quote_.clear();
    first_line_ = line;
    size_ = 0;
    blanks_ = 0;
    pending_rows_ = 0;
    row_start_ = 0;
    rows_ = 1;
    lines_ = 0;
    failed_ = false;
    wrapped_ = false;
    plain_ = false;
  }

  void line(const Line& line) {
    if (failed_) return;
    if (lines_++ > 0) {
      if (kept_) {
        end_row();
        if (size_ > 0) ++pending_rows_;
        blanks_ = 0;
      } else {
        blank();
      }
    }
    failed_ = !take(line);
  }

  void end() {
    if (failed_) return;
    if (kept_) end_row();
    if (size_ == 0) return;  // a blank quote is no quote
    if (size_ > longest_quote) {
      if (kept_) {
        leave_out(first_line_, 1, LeftOutKind::too_tall,
                  "the quote is " + std::to_string(size_) +
                      " bytes long in code page 437, far more than the " +
                      std::to_string(most_rows) + " rows of " + std::to_string(widest_row) +
                      " columns an 80 x 25 screen leaves for it");
      } else {
        leave_out(first_line_, 1, LeftOutKind::too_long,
                  "the quote is " + std::to_string(size_) +
                      " bytes long in code page 437, more than the " +
                      std::to_string(longest_quote) + " a run reads as one line");
      }
      return;
    }
    if (kept_ && rows_ > most_rows) {
      leave_out(first_line_, 1, LeftOutKind::too_tall,
                "the quote needs " + std::to_string(rows_) + " rows of at most " +
                    std::to_string(widest_row) + " columns, more than the " +
                    std::to_string(most_rows) + " an 80 x 25 screen leaves for it");
      return;
    }
    ++list_.written;
    if (wrapped_) ++list_.wrapped;
    if (plain_) ++list_.plain;
    sink_(quote_);
  }

 private:
  // Gives false, with the quote left out, at the line's first fault.
  bool take(const Line& line) {
    std::string_view bytes = line.text;
    if (written_alone(bytes, alone_)) {
      bytes = alone_;
    } else {
      line_.bytes.clear();
      line_.plain = false;
      line_.fault.reset();
      append_cp437(bytes, options_.characters, line_);
      if (line_.fault) {
        const TextFault& fault = *line_.fault;
        leave_out(line.number, fault.column, kind_of(fault),
                  fault_text(fault, printable_name(options_.encoding)));
        return false;
      }
      if (line_.plain) plain_ = true;
      bytes = line_.bytes;
    }
    put_bytes(bytes);
    return true;
  }

  static LeftOutKind kind_of(const TextFault& fault) {
    switch (fault.kind) {
      case TextFault::Kind::invalid_utf8: return LeftOutKind::not_text;
      case TextFault::Kind::control:
        return never_in_text(fault.code) ? LeftOutKind::not_text : LeftOutKind::control;
      case TextFault::Kind::control_picture: return LeftOutKind::control_picture;
      case TextFault::Kind::no_form: break;
    }
    return LeftOutKind::no_form;
  }

  // Code page 437 bytes without a control byte but the tab; with rows
  // kept, a run of them goes at once with the blanks inside it, those at
  // a row's end dropped when the row ends.
  void put_bytes(std::string_view bytes) {
    const char* const data = bytes.data();
    const std::size_t size = bytes.size();
    for (std::size_t at = 0; at < size;) {
      if (data[at] == ' ') {
        blank();
        ++at;
      } else if (data[at] == '\t') {
        tab();
        ++at;
      } else {
        std::size_t end = at + 1;
        if (kept_) {
          const void* tab_at = std::memchr(data + end, '\t', size - end);
          end = tab_at ? static_cast<std::size_t>(static_cast<const char*>(tab_at) - data) : size;
        } else {
          while (end < size && data[end] != ' ' && data[end] != '\t') ++end;
        }
        put(std::string_view(data + at, end - at));
        at = end;
      }
    }
  }

  static std::string printable_name(std::string_view name) {
    std::string shown;
    for (char c : name) shown += c > ' ' && c < 0x7F ? c : '?';
    return shown;
  }

  std::uint64_t row_width() const { return size_ - row_start_; }

  // Blanks wait until something follows them: those at the end of a row
  // are dropped, and so are those at the start of a quote but in
  // fortune's rows, which keep their indents.
  void blank() {
    if (kept_) {
      if (size_ > 0 || fortune_) ++blanks_;
    } else if (size_ > 0) {
      blanks_ = fortune_ ? 1 : blanks_ + 1;
    }
  }

  void tab() {
    if (!kept_) return blank();
    if (size_ == 0 && !fortune_) return;
    std::uint64_t column = (pending_rows_ > 0 ? 0 : row_width()) + blanks_;
    blanks_ += 8 - column % 8;
  }

  // Past the longest quote only the size is kept, for the warning.
  void put(std::string_view bytes) {
    if (bytes.empty()) return;
    if (pending_rows_ > 0) {
      if (size_ > 0) {
        for (; pending_rows_ > 0; --pending_rows_) {
          append(row_break);
          ++rows_;
        }
        row_start_ = size_;
      }
      pending_rows_ = 0;
    }
    if (blanks_ > 0) {
      size_ += blanks_;
      if (size_ <= longest_quote) quote_.append(static_cast<std::size_t>(blanks_), ' ');
      blanks_ = 0;
    }
    append(bytes);
  }

  void append(std::string_view bytes) {
    size_ += bytes.size();
    if (size_ <= longest_quote) quote_ += bytes;
  }

  // A row wider than the screen's becomes several, broken at the last
  // blank that leaves a row of at most widest_row columns (the blanks
  // there dropped), or inside a word with no such blank.
  void end_row() {
    if (size_ > longest_quote) return;
    // Blanks that came inside a run of ASCII and ended the row.
    std::size_t kept_bytes = quote_.size();
    while (kept_bytes > row_start_ && quote_[kept_bytes - 1] == ' ') --kept_bytes;
    if (kept_bytes < quote_.size()) {
      quote_.resize(kept_bytes);
      size_ = kept_bytes;
    }
    if (row_width() <= widest_row) return;
    wrapped_ = true;
    std::string_view row(quote_.data() + row_start_, quote_.size() - row_start_);
    std::string& rows = wrapped_rows_;
    rows.clear();
    while (row.size() > widest_row) {
      std::size_t indent = row.find_first_not_of(' ');
      if (indent >= widest_row) {  // blanks alone fill the row: they go
        row.remove_prefix(indent);
        continue;
      }
      std::size_t cut = row.find_last_of(' ', widest_row);
      while (cut != std::string_view::npos && cut > indent && row[cut - 1] == ' ') --cut;
      if (cut == std::string_view::npos || cut <= indent) cut = widest_row;
      rows += row.substr(0, cut);
      rows += row_break;
      ++rows_;
      row.remove_prefix(cut);
      row.remove_prefix(std::min(row.find_first_not_of(' '), row.size()));
    }
    rows += row;
    std::size_t last_row = rows.size() - row.size();
    quote_.replace(row_start_, std::string::npos, rows);
    size_ = quote_.size();
    row_start_ = size_ - (rows.size() - last_row);
  }

  void leave_out(std::uint64_t line, std::uint64_t column, LeftOutKind kind, std::string why) {
    std::uint64_t& count = list_.left_out_count[static_cast<std::size_t>(kind)];
    if (count++ < options_.listed_per_kind) {
      list_.left_out.push_back({line, column, std::move(why) + std::string(left_out_words), kind});
    }
  }

  const ListOptions& options_;
  const bool kept_;
  const bool fortune_;
  ConvertedList& list_;
  const QuoteSink& sink_;
  std::string quote_;
  std::string wrapped_rows_;  // end_row's, kept for its storage
  std::uint64_t first_line_ = 0;
  std::uint64_t size_ = 0;  // of the quote in code page 437, even past what quote_ holds
  std::uint64_t blanks_ = 0;
  std::uint64_t pending_rows_ = 0;  // row breaks that wait for a row that is not blank
  std::uint64_t row_start_ = 0;
  std::uint64_t rows_ = 1;
  std::uint64_t lines_ = 0;
  bool failed_ = false;
  bool wrapped_ = false;
  bool plain_ = false;  // a line of the quote holds a plain form
  Cp437Text line_;      // a line whose characters need their neighbours, in code page 437
  std::string alone_;   // a line whose characters are written alone, in code page 437
};

}  // namespace

std::uint64_t ConvertedList::left_out_total() const {
  std::uint64_t total = 0;
  for (std::uint64_t count : left_out_count) total += count;
  return total;
}

ConvertedList convert_list(std::string_view source, const ListOptions& options,
                           const QuoteSink& sink) {
  if (source.starts_with(byte_order_mark)) source.remove_prefix(byte_order_mark.size());
  ListForm form = options.form;
  if (form == ListForm::found) {
    form = holds_a_fortune_end(source) ? ListForm::fortune : ListForm::lines;
  }
  ConvertedList list;
  list.form = form;
  const bool fortune = form == ListForm::fortune;
  QuoteMaker maker(options, fortune, list, sink);
  Lines lines(source);
  Line line;
  if (!fortune) {
    while (lines.next(line)) {
      maker.begin(line.number);
      maker.line(line);
      maker.end();
    }
    return list;
  }
  maker.begin(1);
  while (lines.next(line)) {
    if (ends_a_fortune(line.text)) {
      maker.end();
      maker.begin(line.number + 1);
    } else {
      maker.line(line);
    }
  }
  maker.end();
  return list;
}

ConvertedList convert_list(std::string_view source, const ListOptions& options) {
  std::vector<std::string> quotes;
  ConvertedList list =
      convert_list(source, options, [&](std::string_view quote) { quotes.emplace_back(quote); });
  list.quotes = std::move(quotes);
  return list;
}

ConvertedList convert_list(std::string_view source, ListForm form, Characters characters) {
  ListOptions options;
  options.form = form;
  options.rows = ListRows::joined;
  options.characters = characters;
  return convert_list(source, options);
}

std::string what_the_bytes_look_like(std::string_view source) {
  // A sample is enough to tell.
  source = source.substr(0, std::size_t{1} << 22);
  std::uint64_t nul_at_even = 0, nul_at_odd = 0, controls = 0;
  for (std::size_t i = 0; i < source.size(); ++i) {
    auto byte = static_cast<unsigned char>(source[i]);
    if (byte == 0) ++(i % 2 == 0 ? nul_at_even : nul_at_odd);
    if (never_in_text(byte)) ++controls;
  }
  const std::uint64_t size = source.size();
  const std::uint64_t nuls = nul_at_even + nul_at_odd;
  if (size > 0 && nuls * 8 > size && (nul_at_even * 4 > nuls * 3 || nul_at_odd * 4 > nuls * 3)) {
    // Latin letters in UTF-16 have their zero byte second in little-endian order.
    return std::string("it looks like UTF-16 without a byte-order mark: name its encoding, "
                       "--import-encoding=") +
           (nul_at_odd > nul_at_even ? "UTF-16LE" : "UTF-16BE");
  }
  if (controls * 100 > size) {
    return "it does not look like text: " + std::to_string(controls * 100 / size) +
           " % of its bytes are control bytes that text never holds; if it is text, name "
           "its encoding with --import-encoding=NAME";
  }
  return "it looks like text in an 8-bit encoding, not UTF-8: name its encoding with "
         "--import-encoding=NAME (latin1, cp1252, cp850, koi8-r, ...)";
}

}  // namespace tarnivello::platform
