#include "services/text_reader.hpp"

#include <algorithm>
#include <new>
#include <string>

#include "services/failure.hpp"
#include "services/host_failures.hpp"
#include "services/name_completion.hpp"
#include "services/number_conversion.hpp"

namespace tarnivello {

using platform::HostError;

namespace {

using namespace text_bytes;
constexpr int end_of_data = -1;
constexpr std::uint64_t no_mark = ~std::uint64_t{0};

void drop_marks(InputChannel& channel) {
  channel.marks.clear();
  channel.mark_due = no_mark;
  channel.next_mark = {};
}

// At the line end a mark waits for: the start of the marked line, or its
// end, which completes the mark.
[[gnu::noinline]] void note_mark(InputChannel& channel) {
  const std::uint64_t at = channel.block_start + channel.position;
  LineMark& mark = channel.next_mark;
  if (mark.line == 0) {
    mark = {channel.line_ends + 1, at, 0, channel.lone_line_feed};
    channel.mark_due = mark.line;
    return;
  }
  mark.end = at;
  try {
    channel.marks.push_back(mark);
  } catch (const std::bad_alloc&) {
    drop_marks(channel);  // a second reading reads from the start
    return;
  }
  const std::uint64_t next = mark.line + channel.mark_stride;
  mark = {};
  channel.mark_due = next < channel.mark_below ? next - 1 : no_mark;
}

// Whether a byte is waiting at the read position, reading the next block
// when the buffer is used up. False at the end of the data, which clears
// the more-data flag for good; an end mark 26 in a disk file stays where
// it is and is never delivered.
[[gnu::noinline]] bool read_next_block(InputChannel& channel, platform::FileSystem& files) {
  if (!channel.more_data) return false;
  if (channel.position == channel.fill) {
    std::size_t delivered = 0;
    HostError error =
        files.read(channel.handle, channel.buffer, channel.block, delivered);
    if (error != HostError::none) {
      raise_host_failure(HostOperation::read, error, files.last_cause(), channel.device);
    }
    if (delivered == 0) {
      channel.more_data = false;
      return false;
    }
    channel.block_start += channel.fill;
    channel.fill = delivered;
    channel.position = 0;
  }
  if (!channel.device && channel.buffer[channel.position] == end_mark) {
    channel.more_data = false;
    return false;
  }
  return true;
}

inline bool byte_waiting(InputChannel& channel, platform::FileSystem& files) {
  // The common case: an ordinary byte in the buffer.
  if (channel.position < channel.fill && channel.more_data &&
      (channel.device || channel.buffer[channel.position] != end_mark)) {
    return true;
  }
  return read_next_block(channel, files);
}

inline int next_byte(InputChannel& channel, platform::FileSystem& files) {
  if (!byte_waiting(channel, files)) return end_of_data;
  return channel.buffer[channel.position++];
}

void back_up_byte(InputChannel& channel) { --channel.position; }

// What a cause adds when the file's lines end in LF alone, which ends no
// line of it.
std::string line_feed_note(const InputChannel& channel) {
  if (!channel.lone_line_feed) return "";
  return channel.line_ends == 0
             ? "; its lines end in LF alone, and only CR (CR LF) ends a line"
             : "; it holds an LF without CR, which ends no line";
}

[[noreturn]] void too_long(const InputChannel& channel, std::size_t nuls) {
  raise_failure(FailureNumber::illegal_function_call,
                {"", "line " + std::to_string(channel.line_ends + 1) + " is longer than " +
                         std::to_string(longest_item) + " bytes" +
                         (nuls != 0 ? "; its NUL bytes count too" : "") +
                         line_feed_note(channel)});
}

// The item being collected. A NUL is dropped but still counts toward the
// item's length, so that an endless run of them (a sparse file) ends in
// the long-line failure rather than being read without end.
class Collecting {
 public:
  Collecting(InputChannel& channel, Text& text) : channel_(channel), text_(text) {
    text_.clear();
  }

  // The bytes taken so far, the dropped NULs included.
  std::size_t length() const { return text_.size() + nuls_; }
  std::size_t room() const { return longest_item - length(); }

  void take(int byte) {
    if (length() >= longest_item) too_long();
    if (byte == nul) {
      ++nuls_;
    } else {
      text_.push_back(static_cast<char>(byte));
    }
  }
  void append(const std::uint8_t* bytes, std::size_t count) {
    text_.append(reinterpret_cast<const char*>(bytes), count);
  }
  [[noreturn]] void too_long() const { tarnivello::too_long(channel_, nuls_); }

 private:
  InputChannel& channel_;
  Text& text_;
  std::size_t nuls_ = 0;
};

// The CR that ends a line is used up, and a line feed directly after it.
void finish_line(InputChannel& channel, platform::FileSystem& files) {
  ++channel.line_ends;
  int byte = next_byte(channel, files);
  if (byte == line_feed) {
    ++channel.line_feeds_after_cr;
  } else if (byte != end_of_data) {
    ++channel.lone_carriage_returns;
    back_up_byte(channel);
  }
  if (channel.line_ends == channel.mark_due) note_mark(channel);
}

// After a field that did not end at a comma: blanks are skipped, then a
// comma, or a CR with its line feed, is used up; any other byte is left
// for the next read.
void finish_field(InputChannel& channel, platform::FileSystem& files) {
  for (;;) {
    int byte = next_byte(channel, files);
    if (byte == end_of_data || byte == comma) return;
    if (byte == blank) continue;
    if (byte == carriage_return) {
      finish_line(channel, files);
      return;
    }
    back_up_byte(channel);
    return;
  }
}

// The value of a collected text field: leading blanks, tabs and line feeds
// skipped; what a double quote opens runs to the next one; otherwise
// trailing blanks removed.
Text text_field_value(const Text& collected) {
  std::size_t start = collected.find_first_not_of(" \t\n");
  if (start == Text::npos) return {};
  if (collected[start] == '"') {
    std::size_t close = collected.find('"', start + 1);
    std::size_t end = close == Text::npos ? collected.size() : close;
    return collected.substr(start + 1, end - start - 1);
  }
  std::size_t end = collected.find_last_not_of(' ');
  return collected.substr(start, end + 1 - start);
}

// Runs a read of the channel: a failure that names no file names the
// channel's. After a failure the channel's line marks are in doubt.
template <class Read>
auto on_file(InputChannel& channel, Read&& read) {
  try {
    return read();
  } catch (const Failure& failure) {
    drop_marks(channel);
    if (!failure.cause().path.empty()) throw;
    raise_with_cause(failure, {channel.host_path, failure.cause().reason});
  }
}

}  // namespace

void TextReader::open_input(const Text& name, int channel, std::string_view why_a_file) {
  require_name(name);
  bool device = !device_name(name).empty();
  CompletedName completed;
  if (!device) completed = complete_name(name, channels_.files());
  channels_.require_free(channel);
  if (device) raise_failure(FailureNumber::device_unavailable, {name, "no device is read from here"});

  platform::FileSystem& files = channels_.files();
  platform::Handle handle = -1;
  HostError error = files.open(completed.host_path, platform::OpenMode::read, handle);
  if (error != HostError::none) {
    platform::HostCause said = files.last_cause();
    if (error == HostError::not_a_file && !why_a_file.empty()) {
      said.reason = host_cause(error, said).reason + "; " + std::string(why_a_file);
    }
    raise_host_failure(HostOperation::open_for_reading, error, said, false,
                       completed.completed_path);
  }
  channels_.add_file(channel, ChannelMode::input, handle, std::move(completed.completed_path));
}

Text TextReader::read_text_field(int channel) {
  InputChannel& record = channels_.input_for(channel, ChannelUse::read);
  on_file(record, [&] { collect_field(record, FieldMode::text); });
  return text_field_value(collected_);
}

float TextReader::read_number_field(int channel) {
  InputChannel& record = channels_.input_for(channel, ChannelUse::read);
  return on_file(record, [&] {
    collect_field(record, FieldMode::number);
    return number_from_field(collected_);
  });
}

Text TextReader::read_line(int channel) {
  Text line;
  read_line_into(channel, line);
  return line;
}

void TextReader::read_line_into(int channel, Text& line) {
  InputChannel& record = channels_.input_for(channel, ChannelUse::read);
  on_file(record, [&] { collect_line(record); });
  // The line is handed over whole; the old text's storage is reused for
  // the next read.
  line.swap(collected_);
}

int TextReader::end_of_file(int channel) {
  InputChannel& record = channels_.input_for(channel, ChannelUse::end_test);
  return on_file(record, [&] { return byte_waiting(record, channels_.files()) ? 0 : -1; });
}

LineShape TextReader::line_shape(int channel) {
  Channel* record = channels_.find(channel);
  if (!record || record->mode != ChannelMode::input) return {};
  const auto& input = static_cast<const InputChannel&>(*record);
  return {input.line_ends, input.lone_line_feed, input.line_feeds_after_cr,
          input.lone_carriage_returns};
}

std::uint64_t TextReader::take_plain_lines(int channel, std::uint64_t limit, Text& last) {
  Channel* record = channels_.find(channel);
  if (!record || record->mode != ChannelMode::input || record->device) return 0;
  auto& input = static_cast<InputChannel&>(*record);
  // No stretch taken at once passes a line end that a mark waits for.
  std::uint64_t taken = 0;
  while (taken < limit && input.more_data) {
    const std::uint64_t ask = std::min(limit - taken, input.mark_due - input.line_ends);
    const std::uint64_t got = take_plain_stretch(input, ask, last);
    taken += got;
    if (input.line_ends == input.mark_due) note_mark(input);
    if (got < ask) break;
  }
  return taken;
}

std::uint64_t TextReader::take_plain_stretch(InputChannel& input, std::uint64_t limit, Text& last) {
  const std::uint8_t* buffer = input.buffer;
  PlainLines lines = tarnivello::take_plain_lines(scan_, buffer, input.position, input.fill, limit);
  if (lines.count == 0) return 0;
  try {
    last.assign(reinterpret_cast<const char*>(buffer + lines.last_start), lines.last_length);
  } catch (const std::bad_alloc&) {
    return 0;  // read_line takes them, and fails as it must
  }
  input.position = lines.end;
  input.line_ends += lines.count;
  end_after_plain_lines(input, lines.end);
  return lines.count;
}

void TextReader::end_after_plain_lines(InputChannel& input, std::size_t end) {
  // A CR without its LF: read_line would have looked at the next byte, and
  // an end mark there ends the data.
  if (input.buffer[end - 1] == carriage_return && input.buffer[end] == end_mark) {
    input.more_data = false;
  }
}

void TextReader::mark_lines(int channel, std::uint64_t below) {
  Channel* record = channels_.find(channel);
  if (!record || record->mode != ChannelMode::input || record->device) return;
  auto& input = static_cast<InputChannel&>(*record);
  drop_marks(input);
  if (mark_stride_ == 0 || input.line_ends != 0 || input.block_start != 0 || input.fill != 0) {
    return;
  }
  input.mark_stride = mark_stride_;
  input.mark_below = below;
  if (mark_stride_ < below) input.mark_due = mark_stride_ - 1;
}

LineMarks TextReader::take_line_marks(int channel) {
  Channel* record = channels_.find(channel);
  if (!record || record->mode != ChannelMode::input || record->device) return {};
  auto& input = static_cast<InputChannel&>(*record);
  LineMarks taken;
  if (!input.more_data && !input.marks.empty()) {
    taken.identity = channels_.files().identity(input.handle);
    if (taken.identity) taken.marks = std::move(input.marks);
  }
  drop_marks(input);
  return taken;
}

std::uint64_t TextReader::take_lines_from_mark(int channel, const LineMarks& marks,
                                               std::uint64_t limit, Text& last) {
  Channel* record = channels_.find(channel);
  if (!record || record->mode != ChannelMode::input || record->device) return 0;
  auto& input = static_cast<InputChannel&>(*record);
  if (!marks.identity || !input.more_data || input.block_start != 0 || input.fill != 0 ||
      input.line_ends != 0) {
    return 0;
  }
  // The last mark at or before line `limit`.
  auto after = std::upper_bound(marks.marks.begin(), marks.marks.end(), limit,
                                [](std::uint64_t line, const LineMark& m) { return line < m.line; });
  if (after == marks.marks.begin()) return 0;
  const LineMark& mark = *(after - 1);
  platform::FileSystem& files = channels_.files();
  if (files.identity(input.handle) != marks.identity) return 0;
  // One block from the line end before the marked line on.
  const std::uint64_t from = mark.start - std::min<std::uint64_t>(mark.start, 2);
  if (mark.start == 0 || mark.end <= mark.start || mark.end - from > input.block) return 0;
  std::size_t delivered = 0;
  if (files.read_at(input.handle, from, input.buffer, input.block, delivered) !=
      HostError::none) {
    return 0;
  }
  const std::uint8_t* buffer = input.buffer;
  const auto begin = static_cast<std::size_t>(mark.start - from);
  const auto end = static_cast<std::size_t>(mark.end - from);
  if (end > delivered) return 0;
  // The line before ends where the marks say: in a CR with no LF after
  // it, or in CR LF.
  const bool line_end_before =
      buffer[begin - 1] == carriage_return
          ? buffer[begin] != line_feed
          : buffer[begin - 1] == line_feed && begin == 2 && buffer[0] == carriage_return;
  if (!line_end_before) return 0;
  const PlainLines lines = tarnivello::take_plain_lines(scan_, buffer, begin, delivered, 1);
  if (lines.count != 1 || lines.end != end) return 0;
  Text line;
  try {
    line.assign(reinterpret_cast<const char*>(buffer + lines.last_start), lines.last_length);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // read() goes on after the block, as if it had read it.
  if (files.seek(input.handle, from + delivered) != HostError::none) return 0;
  input.block_start = from;
  input.fill = delivered;
  input.position = lines.end;
  input.line_ends = mark.line;
  input.lone_line_feed = mark.lone_line_feed_before;
  end_after_plain_lines(input, lines.end);
  last.swap(line);
  return mark.line;
}

void TextReader::collect_field(InputChannel& channel, FieldMode mode) {
  platform::FileSystem& files = channels_.files();
  Collecting collected(channel, collected_);
  quoted_ = false;
  const int separator = mode == FieldMode::text ? comma : blank;

  int byte = next_byte(channel, files);
  while (byte == blank) byte = next_byte(channel, files);
  if (byte == end_of_data) {
    raise_failure(FailureNumber::input_past_end_of_file,
                  {"", "the file ends before this value" + line_feed_note(channel)});
  }

  quoted_ = mode == FieldMode::text && byte == double_quote;
  if (quoted_) {
    // Quoted: everything up to the closing quote, which ends the field.
    collected.take(byte);
    for (byte = next_byte(channel, files); byte != end_of_data && byte != double_quote;
         byte = next_byte(channel, files)) {
      if (byte == line_feed) channel.lone_line_feed = true;
      collected.take(byte);
    }
    finish_field(channel, files);
    return;
  }

  for (;;) {
    if (byte == carriage_return) {
      finish_line(channel, files);
      return;
    }
    if (byte == line_feed) {
      // Line feeds do not end a field; a CR directly after one is dropped.
      channel.lone_line_feed = true;
      while (byte == line_feed) {
        if (mode == FieldMode::number) collected.take(byte);
        byte = next_byte(channel, files);
      }
      if (byte == end_of_data) break;
      if (byte == carriage_return) {
        byte = next_byte(channel, files);
        if (byte == end_of_data) break;
        continue;
      }
    }
    if (byte == comma) return;  // used up, and nothing more
    if (byte == separator) break;
    collected.take(byte);
    byte = next_byte(channel, files);
    if (byte == end_of_data) break;
  }
  finish_field(channel, files);
}

void TextReader::collect_line(InputChannel& channel) {
  platform::FileSystem& files = channels_.files();
  Collecting collected(channel, collected_);
  if (!byte_waiting(channel, files)) raise_failure(FailureNumber::input_past_end_of_file, {"", "the file ends before this line"});

  bool after_line_feed = false;  // a CR directly after an LF is stored
  while (byte_waiting(channel, files)) {
    const std::uint8_t* buffer = channel.buffer;
    std::size_t start = channel.position;
    std::size_t at = start;
    at = skip_ordinary_line_bytes(buffer, at, channel.fill);
    if (at > start) {
      std::size_t room = collected.room();
      if (at - start > room) {
        channel.position = start + room + 1;  // the byte with no room is used up
        collected.too_long();
      }
      collected.append(buffer + start, at - start);
      if (after_line_feed) channel.lone_line_feed = true;  // no CR after that LF
      after_line_feed = false;
    }
    channel.position = at;
    if (at == channel.fill) continue;

    std::uint8_t byte = buffer[at];
    if (byte == end_mark && !channel.device) continue;  // byte_waiting ends here
    ++channel.position;
    if (byte == carriage_return && !after_line_feed) {
      finish_line(channel, files);
      return;
    }
    // An LF is alone unless a CR follows it: LF CR is a row of the line.
    if (after_line_feed && byte != carriage_return) channel.lone_line_feed = true;
    collected.take(byte);
    after_line_feed = byte == line_feed;
  }
  if (after_line_feed) channel.lone_line_feed = true;
}

}  // namespace tarnivello
