#include "generator/settings_check.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

#include "generator/colour_codes.hpp"
#include "generator/quote_pick.hpp"
#include "generator/settings.hpp"
#include "services/channel_table.hpp"
#include "services/failure.hpp"
#include "services/failure_trap.hpp"
#include "services/host_failures.hpp"
#include "services/name_completion.hpp"
#include "services/random_clock.hpp"
#include "services/single_precision.hpp"
#include "services/text_reader.hpp"
#include "platform/host/utf8.hpp"

namespace tarnivello {

namespace {

constexpr char list_name[] = "QUOTES.BBS";
constexpr std::uint64_t screen_width = 80;
// Lines of one kind listed one by one; the rest are counted.
constexpr std::uint64_t listed_per_kind = 10;
// The bytes after a list's end (byte 26) are counted up to this many.
constexpr std::uint64_t counted_after_end = std::uint64_t{1} << 24;
// The pick's count stops here: from this line on, only the last is chosen.
constexpr auto count_limit = static_cast<std::uint64_t>(single_counting_stops_at);

// The findings, listed as compilers list them, and their count: a finding
// counted but not listed (one of many of its kind) counts as one too; a
// note, which says how many were not listed, is no finding.
class Findings {
 public:
  void add(const std::string& file, std::uint64_t line, const char* level,
           const std::string& what) {
    text_ += file;
    if (line != 0) text_ += ":" + std::to_string(line);
    text_ += std::string(": ") + level + ": " + what + "\n";
    ++count_;
  }
  void add_unlisted(std::uint64_t count) { count_ += count; }
  void note(const std::string& file, const std::string& what) {
    text_ += file + ": note: " + what + "\n";
  }
  const std::string& text() const { return text_; }
  std::uint64_t count() const { return count_; }

 private:
  std::string text_;
  std::uint64_t count_ = 0;
};

std::string number_text(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

bool colour_code(float value) {
  return value >= 1 && value <= 15 && static_cast<double>(value) == floor_value(value);
}

struct Field {
  bool is_text = false;
  Text text;
  float number = 0;
  std::uint64_t line = 0;  // the line of the file it was read from
};

constexpr bool text_line(std::size_t index) { return index == 0 || index == 2 || index == 3; }
constexpr std::size_t saying_index = 3;
constexpr std::size_t unused_slot_line = 11;

// ---- TN.CFG ----

// Whom the run acts as, when root became another user: " (acting as ...)".
std::string acting_words(const platform::FileSystem& files) {
  std::string acting = files.acting_as();
  return acting.empty() ? std::string() : " (" + one_line_text(acting) + ")";
}

void check_output_directory(platform::FileSystem& files, const Field& field, Findings& findings,
                            std::string& shown) {
  Text path = field.text + "\\QUOTE.ANS";
  if (!device_name(path).empty()) return;
  std::string what = "the output directory " + printable_text(field.text);
  try {
    CompletedName name = complete_name(path, files);
    platform::HostPath directory = name.host_path;
    if (!directory.components.empty()) directory.components.pop_back();
    std::string host = files.path_on_disk(directory);
    shown += "The screens go to " + one_line_text(host) + "\n";
    switch (files.directory_state(directory)) {
      case platform::DirectoryState::usable:
        break;
      case platform::DirectoryState::missing:
        findings.add(settings_file_name, field.line, "warning",
                     what + " (" + one_line_text(host) +
                         ") is missing: a run fails there and asks the setup questions");
        break;
      case platform::DirectoryState::not_a_directory:
        findings.add(settings_file_name, field.line, "warning",
                     what + " (" + one_line_text(host) + ") is not a directory");
        break;
      case platform::DirectoryState::not_writable:
        findings.add(settings_file_name, field.line, "warning",
                     what + " (" + one_line_text(host) +
                         ") may not be written by this user: the screens likely cannot be "
                         "replaced" + acting_words(files));
        break;
      case platform::DirectoryState::shared:
        findings.add(settings_file_name, field.line, "error",
                     what + " (" + one_line_text(host) + ") is refused" +
                         cause_text(host_cause(platform::HostError::shared_directory,
                                               files.last_cause())));
        break;
    }
  } catch (const Failure& failure) {
    findings.add(settings_file_name, field.line, "warning",
                 what + " makes no usable name: " + failure_text(failure));
  }
}

// lf_only: the file's lines all end in LF alone, so every value is read
// from its first line and the reason is the line ends, not a comma.
void show_fields(const std::vector<Field>& fields, const SettingsReading& reading, bool lf_only,
                 std::string& shown) {
  shown += "TN.CFG reads as:\n";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const Field& field = fields[i];
    char head[80];
    std::snprintf(head, sizeof head, "%4zu  %-46s ", i + 1, setting_names[i]);
    std::string line = head;
    if (i == saying_index) {
      line += board_text(field.text);  // as the callers see it
    } else if (field.is_text) {
      line += printable_text(field.text);
    } else {
      line += number_text(field.number);
      if (i >= 4) {
        line += colour_code(field.number)
                    ? std::string(" ") + colour_names[static_cast<std::size_t>(field.number)]
                    : std::string(" (no colour: the piece keeps the one before)");
      }
    }
    if (field.line != i + 1) {
      const bool after_cr = reading.shape.line_feeds_after_cr > 0 && reading.lone_crs_before[i] > 0;
      line += "  <- from line " + std::to_string(field.line) +
              (lf_only    ? ": the lines end in LF alone"
               : after_cr ? ", moved by a CR inside a line (or a comma or a blank)"
                          : ", moved by a comma or a blank");
    }
    shown += line + "\n";
  }
}

// Lines 3 and 4 of TN.CFG as they stand, for the mend of a value split off
// one of them; empty when a CR inside a line or an LF alone makes the
// reader's lines not the editor's.
std::array<Text, 2> whole_lines(platform::FileSystem& files, const LineShape& shape) {
  std::array<Text, 2> whole;
  if (shape.lone_carriage_returns > 0 || shape.lone_line_feed) return whole;
  ChannelTable channels(files);
  TextReader reader(channels);
  try {
    reader.open_input(settings_file_name, 1, settings_file_is_a_file);
    for (std::size_t line = 1; line <= 4; ++line) {
      Text text = reader.read_line(1);
      if (line >= 3) whole[line - 3] = std::move(text);
    }
  } catch (const Failure&) {
    whole = {};
  }
  try {
    reader.close_all();
  } catch (const Failure&) {
    // Free all the same; nothing was written.
  }
  return whole;
}

// Whether a code page 437 saying was likely saved as Latin-1 by an editor
// that took the file for Latin-1 ("Caf\xe9", which code page 437 shows as
// "CafΘ"): a Latin-1 small letter with an accent right after an ASCII
// letter, and no byte 128 to 159 anywhere (code page 437's own accented
// letters, controls in Latin-1). The bytes that code page 437 text puts
// after a letter are left out: ß (225), µ (230), ⁿ (252) and ² (253).
// Gives the Latin-1 reading in UTF-8, or nothing.
std::optional<std::string> latin1_reading(const Text& text) {
  bool seen = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte >= 0x80 && byte <= 0x9F) return std::nullopt;
    if (byte < 0xE0 || byte == 0xE1 || byte == 0xE6 || byte == 0xF7 || byte == 0xFC ||
        byte == 0xFD || i == 0) {
      continue;
    }
    auto before = static_cast<unsigned char>(text[i - 1]);
    if (std::isalpha(before) != 0 && before < 0x80) seen = true;
  }
  if (!seen) return std::nullopt;
  std::string utf8;
  for (char c : text) {
    auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {  // Latin-1 is the first 256 code points
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

// The warnings of a saying that callers would see other than meant.
void check_saying(const Field& saying, Findings& findings) {
  if (saying.text.size() > screen_width) {
    findings.add(settings_file_name, saying.line, "warning",
                 "the saying is " + std::to_string(saying.text.size()) +
                     " columns wide, wider than the 80 of a screen row");
  }
  if (std::any_of(saying.text.begin(), saying.text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 32 || c == 127;
      })) {
    findings.add(settings_file_name, saying.line, "warning",
                 "the saying holds a control byte, which a caller's terminal acts on");
  }
  if (std::string utf8 = utf8_saying_text(saying.text); !utf8.empty()) {
    findings.add(settings_file_name, saying.line, "warning", utf8);
  } else if (std::optional<std::string> latin1 = latin1_reading(saying.text)) {
    std::string what = "the saying looks saved as Latin-1 (\"" + one_line_text(*latin1) +
                       "\"), not code page 437: callers see " + board_text(saying.text);
    if (std::string argument = set_argument(4, *latin1); !argument.empty()) {
      what += "; if you meant \"" + one_line_text(*latin1) + "\", tarnivello --set " + argument +
              " writes it in code page 437";
    }
    findings.add(settings_file_name, saying.line, "warning", what);
  }
}

// Reads the fields of TN.CFG as a run reads them, each with the line it
// starts on, up to the first that cannot be read: false then, with the
// finding.
bool read_fields(TextReader& reader, std::vector<Field>& fields, SettingsReading& reading,
                 Findings& findings) {
  for (std::size_t i = 0; i < settings_lines; ++i) {
    Field field;
    field.is_text = text_line(i);
    LineShape before = reader.line_shape(1);
    field.line = before.line_ends + 1;
    try {
      if (field.is_text) {
        field.text = reader.read_text_field(1);
        reading.quoted[i] = reader.last_field_quoted();
      } else {
        field.number = reader.read_number_field(1);
      }
    } catch (const Failure& failure) {
      std::string why = failure.is(FailureNumber::input_past_end_of_file)
                            ? failure_message(failure.number()) + std::string(": ") +
                                  early_end_reason(i + 1, reader.line_shape(1))
                            : failure_text(failure);
      findings.add(settings_file_name, field.line, "error",
                   why + " (a run asks the setup questions)");
      return false;
    }
    reading.lines[i] = field.line;
    reading.lone_crs_before[i] = before.lone_carriage_returns;
    fields.push_back(field);
  }
  return true;
}

// An LF without CR, which ends no value.
void check_line_ends(const LineShape& shape, Findings& findings) {
  if (!shape.lone_line_feed) return;
  findings.add(settings_file_name, 1, "warning",
               shape.line_ends == 0
                   ? "its lines end in LF alone, which ends no value: TN.CFG needs CR LF (" +
                         std::string(settings_line_end_mend) + " mends them)"
                   : "it holds an LF without CR, which ends no value (take it out, or put a CR "
                     "before it)");
}

// The colours read: each a colour from 1 to 15, but the unused slot's.
void check_colours(const std::vector<Field>& fields, Findings& findings) {
  for (std::size_t i = 4; i < fields.size(); ++i) {
    if (i + 1 == unused_slot_line || colour_code(fields[i].number)) continue;
    findings.add(settings_file_name, fields[i].line, "warning",
                 std::string(setting_names[i]) + " reads as " + number_text(fields[i].number) +
                     ", not a colour from 1 to 15: its piece keeps the colour before it");
  }
}

void check_settings(platform::FileSystem& files, Findings& findings, std::string& shown) {
  ChannelTable channels(files);
  TextReader reader(channels);
  try {
    reader.open_input(settings_file_name, 1, settings_file_is_a_file);
  } catch (const Failure& failure) {
    findings.add(settings_file_name, 0, "error",
                 failure_text(failure) + " (a run asks the setup questions)");
    return;
  }
  std::vector<Field> fields;
  SettingsReading reading;
  const bool failed = !read_fields(reader, fields, reading, findings);
  reading.shape = reader.line_shape(1);
  reader.close_all();
  place_on_editor_lines(reading);
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i].line = reading.lines[i];

  const LineShape& shape = reading.shape;
  const bool lf_only = shape.lone_line_feed && shape.line_ends == 0;
  show_fields(fields, reading, lf_only, shown);
  // The line ends first: where they moved the values, they are the cause.
  if (!failed) check_line_ends(shape, findings);
  std::array<Text, 2> whole;
  if (read_from_line_before(reading.lines, 4) || read_from_line_before(reading.lines, 5)) {
    whole = whole_lines(files, shape);
  }
  for (const ShiftedValue& value : shifted_values(reading, fields.size(), whole)) {
    findings.add(settings_file_name, value.read_from, "warning", value.what);
  }
  if (fields.size() > 2) check_output_directory(files, fields[2], findings, shown);
  if (fields.size() > saying_index) check_saying(fields[saying_index], findings);
  check_colours(fields, findings);
}

// ---- QUOTES.BBS ----

enum class Kind {
  lone_line_feed,
  wide,
  empty,
  control,
  escape,
  nul,
  utf8,
  too_long,
  count
};

const char* kind_text(Kind kind) {
  switch (kind) {
    case Kind::lone_line_feed: return "an LF without CR, which does not end the quote";
    case Kind::wide: return "wider than 79 columns";
    case Kind::empty: return "an empty line: picking it shows an empty quote";
    case Kind::control: return "a control byte, which a caller's terminal acts on";
    case Kind::escape: return "an escape sequence, which a caller's terminal acts on";
    case Kind::nul: return "a NUL byte, which a run drops";
    case Kind::utf8:
      return "UTF-8 text, not code page 437: a caller sees other characters "
             "(tarnivello --import QUOTES.BBS converts a UTF-8 list)";
    case Kind::too_long: return "longer than 32766 bytes: a run fails on it";
    case Kind::count: break;
  }
  return "";
}

// The lines of a kind beyond those listed, counted: "… and 5 more empty
// lines".
std::string more_lines_text(Kind kind, std::uint64_t count) {
  const bool one = count == 1;
  std::string more = "\xE2\x80\xA6 and " + std::to_string(count) + " more ";
  switch (kind) {
    case Kind::empty:
      return more + (one ? "empty line" : "empty lines");
    case Kind::wide:
      return more + (one ? "line" : "lines") + " wider than 79 columns";
    case Kind::too_long:
      return more + (one ? "line" : "lines") + " longer than 32766 bytes: a run fails on " +
             (one ? "it" : "them");
    default:
      return more + (one ? "line" : "lines") + " with " + kind_text(kind);
  }
}

// The facts of one line as the run reads it.
struct LineFacts {
  std::uint64_t length = 0;  // bytes a run keeps (NULs dropped)
  std::uint64_t taken = 0;   // bytes that count toward its limit, NULs included
  std::uint64_t row = 0;     // bytes since the line's start or its last LF
  std::uint64_t widest = 0;
  bool mid_word = false;  // a row of 80 columns ends inside a word
  bool blank_ends_row = false;  // the byte in the row's 80th column (or a later row's)
  std::array<bool, static_cast<std::size_t>(Kind::count)> kinds{};
};

class ListScan {
 public:
  explicit ListScan(Findings& findings) : findings_(findings) {}

  // Gives false once nothing more need be read: a run reads nothing after
  // a line it fails on, and the bytes after the end (byte 26) are counted
  // only up to a bound, so that a sparse list of any size ends at once.
  bool take(const std::uint8_t* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      if (over_long_) return false;
      if (ended_) {
        after_end_ += size - i;
        return after_end_ <= counted_after_end;
      }
      take(bytes[i]);
    }
    return !over_long_;
  }

  // Whether the scan stopped in a line a run fails on.
  bool stopped_in_a_line() const { return over_long_; }

  void finish() {
    if (in_line_) end_line();
    std::uint64_t lines = line_;
    for (std::size_t k = 0; k < kinds_listed_.size(); ++k) {
      if (kinds_listed_[k] > listed_per_kind) {
        findings_.note(list_name,
                       more_lines_text(static_cast<Kind>(k), kinds_listed_[k] - listed_per_kind));
      }
    }
    if (ended_ && after_end_ > 0) {
      std::string after = after_end_ == 1 ? std::string("1 byte after it is")
                          : after_end_ > counted_after_end
                              ? "more than " + std::to_string(counted_after_end) +
                                    " bytes after it are"
                              : std::to_string(after_end_) + " bytes after it are";
      findings_.add(list_name, end_line_number_, "warning",
                    "byte 26 (Ctrl-Z) ends the list here: the " + after + " never read");
    }
    if (lines == 0) {
      findings_.add(list_name, 0, "warning", "the list is empty: the screens hold an empty quote");
    } else if (lone_line_feeds_ && line_ends_ == 0) {
      findings_.add(list_name, 1, "warning",
                    "its lines end in LF alone, which ends no line: the whole list is one "
                    "quote (sed 's/$/\\r/' converts it)");
    }
    if (lines > count_limit) {
      std::string which = lines - 1 == count_limit
                              ? "line " + std::to_string(count_limit)
                              : "lines " + std::to_string(count_limit) + " to " +
                                    std::to_string(lines - 1);
      findings_.add(list_name, count_limit, "warning",
                    which + " can never be picked: the count stops at " +
                        std::to_string(count_limit));
    }
    lines_ = lines;
  }

  std::uint64_t lines() const { return lines_; }

 private:
  void take(std::uint8_t byte) {
    if (offset_ == 0 && byte == 0xEF) bom_ = 1;
    if (bom_ > 0 && offset_ == static_cast<std::uint64_t>(bom_) && offset_ < 3) {
      constexpr std::uint8_t mark[] = {0xEF, 0xBB, 0xBF};
      bom_ = byte == mark[offset_] ? bom_ + 1 : -1;
      if (bom_ == 3) {
        findings_.add(list_name, 1, "warning",
                      "a UTF-8 byte-order mark: the first quote begins with \xE2\x88\xA9\xE2\x95"
                      "\x97\xE2\x94\x90 as a caller sees it (tarnivello --import QUOTES.BBS "
                      "drops it)");
      }
    }
    ++offset_;
    if (pending_cr_) {
      pending_cr_ = false;
      if (byte == '\n') return;  // used up with its CR
    }
    if (byte == 26) {
      ended_ = true;
      end_line_number_ = line_ + 1;
      if (in_line_) end_line();
      return;
    }
    in_line_ = true;
    if (byte == '\r' && !after_line_feed_) {
      ++line_ends_;
      pending_cr_ = true;
      end_line();
      return;
    }
    // LF CR is a row break inside the quote, as a caller's terminal shows
    // it; an LF that no CR follows ends no row there.
    if (after_line_feed_ && byte != '\r') lone_line_feed();
    if (++facts_.taken > longest_item) over_long_ = true;
    if (byte == 0) {
      mark(Kind::nul);
      after_line_feed_ = false;
      return;
    }
    ++facts_.length;
    const bool row_break = after_line_feed_ && byte == '\r';
    after_line_feed_ = byte == '\n';
    if (row_break) return;
    utf8(byte);
    if (byte == '\n') {
      facts_.row = 0;
      return;
    }
    ++facts_.row;
    if (facts_.row > facts_.widest) facts_.widest = facts_.row;
    // Where a row of 80 columns ends, and whether the next goes on with
    // the same word.
    if (facts_.row % screen_width == 0) {
      facts_.blank_ends_row = byte == ' ';
    } else if (facts_.row % screen_width == 1 && facts_.row > 1) {
      facts_.mid_word = facts_.mid_word || (!facts_.blank_ends_row && byte != ' ');
    }
    if (byte == 27) {
      mark(Kind::escape);
    } else if (byte < 32 || byte == 127) {
      mark(Kind::control);
    }
  }

  // A line is UTF-8 text when it is well-formed UTF-8 throughout, with a
  // character beyond ASCII in it (as the saying is judged).
  void utf8(std::uint8_t byte) {
    if (!utf8_well_formed_ || (pending_size_ == 0 && byte < 0x80)) return;
    pending_[pending_size_++] = static_cast<char>(byte);
    platform::Utf8Character character =
        platform::decode_utf8(std::string_view(pending_.data(), pending_size_));
    if (character.outcome == platform::Utf8Outcome::incomplete) return;
    utf8_well_formed_ = character.outcome == platform::Utf8Outcome::character;
    utf8_beyond_ascii_ = true;
    pending_size_ = 0;
  }

  void mark(Kind kind) { facts_.kinds[static_cast<std::size_t>(kind)] = true; }

  void lone_line_feed() {
    lone_line_feeds_ = true;
    mark(Kind::lone_line_feed);
  }

  void end_line() {
    if (after_line_feed_) lone_line_feed();
    ++line_;
    if (facts_.length == 0 && facts_.taken <= longest_item) mark(Kind::empty);
    if (facts_.widest > screen_width - 1) mark(Kind::wide);
    if (facts_.taken > longest_item) mark(Kind::too_long);
    if (utf8_well_formed_ && utf8_beyond_ascii_ && pending_size_ == 0) mark(Kind::utf8);
    // An LF-only list says so once, as a whole.
    bool whole_list_one_line = line_ends_ == 0 && !pending_cr_;
    for (std::size_t k = 0; k < facts_.kinds.size(); ++k) {
      if (!facts_.kinds[k]) continue;
      auto kind = static_cast<Kind>(k);
      if (kind == Kind::lone_line_feed && whole_list_one_line) continue;
      if (++kinds_listed_[k] > listed_per_kind) {
        findings_.add_unlisted(1);
        continue;
      }
      std::string what = kind_text(kind);
      if (kind == Kind::wide) {
        what = std::to_string(facts_.widest) + " columns, " + what +
               (facts_.mid_word ? ": it wraps mid-word on an 80-column screen"
                                : ": it runs onto the next row of an 80-column screen");
      }
      findings_.add(list_name, line_, kind == Kind::too_long ? "error" : "warning", what);
    }
    facts_ = LineFacts{};
    in_line_ = false;
    after_line_feed_ = false;
    utf8_well_formed_ = true;
    utf8_beyond_ascii_ = false;
    pending_size_ = 0;
  }

  Findings& findings_;
  LineFacts facts_;
  std::array<std::uint64_t, static_cast<std::size_t>(Kind::count)> kinds_listed_{};
  std::uint64_t line_ = 0;  // lines ended so far
  std::uint64_t lines_ = 0;
  std::uint64_t line_ends_ = 0;
  std::uint64_t offset_ = 0;
  std::uint64_t after_end_ = 0;
  std::uint64_t end_line_number_ = 0;
  int bom_ = 0;
  std::array<char, 4> pending_{};  // a UTF-8 character begun
  std::size_t pending_size_ = 0;
  bool utf8_well_formed_ = true;
  bool utf8_beyond_ascii_ = false;
  bool in_line_ = false;
  bool pending_cr_ = false;
  bool after_line_feed_ = false;
  bool lone_line_feeds_ = false;
  bool ended_ = false;
  bool over_long_ = false;
};

void check_list(platform::FileSystem& files, Findings& findings, std::string& shown) {
  CompletedName name;
  try {
    name = complete_name(list_name, files);
  } catch (const Failure& failure) {
    findings.add(list_name, 0, "error", failure_text(failure));
    return;
  }
  platform::Handle handle = -1;
  if (platform::HostError error = files.open(name.host_path, platform::OpenMode::read, handle);
      error != platform::HostError::none) {
    Cause cause =
        host_cause(error, files.last_cause(), platform::host_path_text(name.host_path));
    if (error == platform::HostError::not_a_file) {
      cause.reason += std::string("; ") + quote_list_is_a_file;
    }
    findings.add(list_name, 0, "error",
                 "cannot be read" + cause_text(cause) + " (a run asks the setup questions)");
    return;
  }
  ListScan scan(findings);
  std::vector<std::uint8_t> block(1 << 16);
  for (;;) {
    std::size_t delivered = 0;
    if (files.read(handle, block.data(), block.size(), delivered) != platform::HostError::none) {
      platform::HostCause cause = files.last_cause();
      findings.add(list_name, 0, "error", "a read failed: " + one_line_text(cause.reason));
      break;
    }
    if (delivered == 0 || !scan.take(block.data(), delivered)) break;
  }
  files.close(handle);
  scan.finish();
  if (scan.stopped_in_a_line()) {
    shown += "QUOTES.BBS holds at least " + counted(scan.lines(), "line", "lines") +
             ": a run reads none after line " + std::to_string(scan.lines()) + "\n";
  } else {
    shown += "QUOTES.BBS holds " + counted(scan.lines(), "line", "lines") + "\n";
  }
}

}  // namespace

CheckReport check_report(platform::FileSystem& files) {
  Findings findings;
  std::string shown;
  check_settings(files, findings, shown);
  check_list(files, findings, shown);
  CheckReport report;
  report.text = shown + findings.text();
  std::uint64_t count = findings.count();
  report.text += count == 0 ? std::string("Nothing found.\n")
                            : counted(count, "finding", "findings") + ".\n";
  report.findings = static_cast<int>(std::min<std::uint64_t>(count, 1u << 30));
  return report;
}

int check_files(platform::Host& host) {
  CheckReport report = check_report(host.files);
  host.terminal.write_output(report.text);
  return report.findings == 0 ? exit_done : exit_failure;
}

}  // namespace tarnivello
