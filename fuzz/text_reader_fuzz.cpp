// The text file reader over arbitrary file contents and an arbitrary
// sequence of reads. After each read the bytes it used up are checked: a
// read never goes past the delimiter that ends its item, and the value is
// what the used-up bytes give.
#include <cstring>
#include <set>

#include "testing/fuzz_bytes.hpp"
#include "platform/host/fakes/memory_file_system.hpp"
#include "services/failure.hpp"
#include "services/number_conversion.hpp"
#include "services/text_reader.hpp"

using namespace tarnivello;
using tarnivello::fuzz::expect;

namespace {

constexpr int channel_number = 1;
constexpr char file_name[] = "QUOTES.BBS";

// Only the blank counts here: a tab left before the end of the data makes a failure with 62 wrong.
bool is_blank(char c) { return c == ' '; }

std::string without_nuls(const std::string& bytes) {
  std::string kept;
  for (char c : bytes)
    if (c != '\0') kept += c;
  return kept;
}

// Where an item that starts at from ends: at the first comma or blank
// where those end it, or at the first CR that does not directly follow an
// LF. raw.size() when none is there.
std::size_t item_end(const std::string& raw, std::size_t from, bool comma_ends,
                     bool blank_ends) {
  // In "a", LF, CR, "b", CR the CR at 2 is passed over because an LF stands right before it, and
  // the item ends at 4. The look back goes by raw itself, so a CR at index 0 always ends the item.
  for (std::size_t i = from; i < raw.size(); ++i) {
    char c = raw[i];
    if ((comma_ends && c == ',') || (blank_ends && c == ' ')) return i;
    if (c == '\r' && (i == 0 || raw[i - 1] != '\n')) return i;
  }
  return raw.size();
}

// Runs one reader over one file and keeps its own count of the bytes used up. Each read takes the
// new position even after a failure, because the next read starts from there, and then judges the
// bytes between the two positions.
class ReaderUnderTest {
 public:
  explicit ReaderUnderTest(std::string contents)
      : contents_(std::move(contents)), channels_(files_), reader_(channels_) {
    files_.add_file("/QUOTES.BBS", contents_);
    // Without a byte 26, find gives npos, the largest size, and the minimum is the whole length.
    // With "ab", byte 26, "cd" the data ends at 2.
    data_end_ = std::min(contents_.size(), contents_.find('\x1a'));
    open();
  }

  // Closing comes first so that the same channel can be opened again. On the first call nothing is
  // open yet, and a Failure from that close would count as broken too.
  void open() {
    try {
      reader_.close_channel(channel_number);
      reader_.open_input(file_name, channel_number);
    } catch (const Failure&) {
      fuzz::broken("the file opens on its channel");
    }
    // The file system's list of requests runs on across openings, so position() needs the count at
    // this one to subtract.
    reads_before_open_ = files_.read_requests.size();
    consumed_ = 0;
  }

  void end_of_file() {
    int answer = reader_.end_of_file(channel_number);
    expect(answer == -1 || answer == 0, "end_of_file gives -1 or 0");
    // consumed_ is deliberately not updated here: it still holds the place after the last read,
    // which the question must leave unchanged.
    expect(position() == consumed_, "end_of_file uses nothing up");
    expect((answer == -1) == (consumed_ == data_end_), "end_of_file is -1 exactly at the end");
  }

  void line() {
    Text value;
    int failure = 0;
    try {
      value = reader_.read_line(channel_number);
    } catch (const Failure& f) {
      failure = f.number();
    }
    // The old position must be saved before consumed_ moves, since taken() cuts the used-up bytes
    // from between the two.
    std::size_t before = consumed_;
    consumed_ = position();
    if (failure != 0) {
      expect(failure == 62 || failure == 5, "a line read fails only with 62 or 5");
      if (failure == 62) expect(before == data_end_, "62 only at the end of the data");
      if (failure == 5) {
        expect(consumed_ - before == longest_item + 1,
               "a line fails with 5 at its 32767th byte, NULs counted");
      }
      return;
    }
    std::string raw = taken(before);
    expect(!raw.empty(), "a line read uses up at least one byte");
    std::size_t end = item_end(raw, 0, false, false);
    expect(end <= longest_item, "a line read holds at most 32766 bytes, NULs counted");
    expect(without_nuls(raw.substr(0, end)) == value,
           "a line is the bytes up to its CR, without NULs");
    expect_line_end(raw.substr(end));
  }

  void text_field() {
    Text value;
    int failure = 0;
    try {
      value = reader_.read_text_field(channel_number);
    } catch (const Failure& f) {
      failure = f.number();
    }
    std::size_t before = consumed_;
    consumed_ = position();
    if (failure != 0) {
      expect(failure == 62 || failure == 5, "a text field read fails only with 62 or 5");
      if (failure == 62) expect_only_blanks_left(before);
      return;
    }
    std::string raw = taken(before);
    expect(!raw.empty(), "a text field read uses up at least one byte");
    expect(value.find('\0') == std::string::npos, "no NUL reaches a text field");
    std::size_t start = raw.find_first_not_of(' ');
    if (start != std::string::npos && raw[start] == '"') return;  // quoted: ends at a quote
    // Blanks do not end a text field, so the search can start at 0, leading blanks included.
    std::size_t end = item_end(raw, 0, true, false);
    std::string body = raw.substr(0, end);
    std::string rest = raw.substr(end);
    if (rest != ",") expect_line_end(rest);
    // With a quote further in, only where the field ends is checked, not its value.
    if (raw.find('"') != std::string::npos) return;
    std::string collected;
    // A CR can stand inside the body when an LF comes right before it; both are dropped, so "a",
    // LF, CR, "b" gives "ab". Tabs go only from the start: a tab at the end stays in the value.
    for (char c : body)
      if (c != '\0' && c != '\n' && c != '\r') collected += c;
    std::size_t first = collected.find_first_not_of(" \t");
    std::string expected = first == std::string::npos ? "" : collected.substr(first);
    while (!expected.empty() && expected.back() == ' ') expected.pop_back();
    expect(value == expected, "an unquoted text field is its bytes, trimmed");
  }

  void number_field() {
    float value = 0;
    int failure = 0;
    try {
      value = reader_.read_number_field(channel_number);
    } catch (const Failure& f) {
      failure = f.number();
    }
    std::size_t before = consumed_;
    consumed_ = position();
    static const std::set<int> allowed{5, 6, 13, 62};
    expect(allowed.count(failure) == 1 || failure == 0,
           "a number field read fails only with 5, 6, 13 or 62");
    if (failure == 62) {
      expect_only_blanks_left(before);
      return;
    }
    // After a 5 neither the bytes used up nor the value is checked; 6 and 13 go on, as the field
    // must still have been used up to its end.
    if (failure == 5) return;
    std::string raw = taken(before);
    expect(!raw.empty(), "a number field read uses up at least one byte");
    std::size_t start = raw.find_first_not_of(' ');
    expect(start != std::string::npos, "a number field holds a byte that is not a blank");
    // The search starts past the leading blanks, which would otherwise end the number before its
    // first byte.
    std::size_t end = item_end(raw, start, true, true);
    std::string rest = raw.substr(end);
    // Blanks after the number go with it, and so does one delimiter behind them: "12  ,5" uses up
    // "12  ,", while "12  34" uses up "12  " and leaves the 3 for the next read.
    if (!rest.empty() && rest[0] == ' ') {
      std::size_t after_blanks = rest.find_first_not_of(' ');
      rest = after_blanks == std::string::npos ? "" : rest.substr(after_blanks);
      if (rest.empty())
        expect(consumed_ == data_end_ || contents_[consumed_] != ' ',
               "the blanks after a number are all used up");
      else if (rest != ",")
        expect_line_end(rest);
    } else if (rest != ",") {
      expect_line_end(rest);
    }
    // Unlike in a text field, an LF stays in and goes to number_from_field.
    std::string collected;
    for (std::size_t i = start; i < end; ++i)
      if (raw[i] != '\0' && raw[i] != '\r') collected += raw[i];
    if (collected.size() > 255) return;
    float expected = 0;
    int expected_failure = 0;
    try {
      expected = number_from_field(collected);
    } catch (const Failure& f) {
      expected_failure = f.number();
    }
    expect(failure == expected_failure, "a number field fails as its bytes do");
    // The bits are compared, so 0 and -0 count as different. After a failure value was never set,
    // and only the failure numbers are compared.
    expect(failure != 0 || std::memcmp(&value, &expected, sizeof value) == 0,
           "a number field is the value of its bytes");
  }

 private:
  // How far the reader has used up the file, from the channel record.
  std::size_t position() {
    auto* channel = static_cast<InputChannel*>(channels_.find(channel_number));
    expect(channel != nullptr, "the channel stays open");
    // This comes before the block count because the data may end at a byte 26 in the middle of a
    // block.
    if (!channel->more_data) return data_end_;
    std::size_t reads = files_.read_requests.size() - reads_before_open_;
    if (reads == 0) return 0;
    // The last block requested is the current one and those before it are used up: after three
    // requests with channel->position at 10, that is two blocks and 10 bytes. This holds only
    // while each block takes one request.
    return (reads - 1) * block_size + channel->position;
  }

  std::string taken(std::size_t before) {
    expect(consumed_ >= before, "reading never moves back");
    expect(consumed_ <= data_end_, "reading never goes past the end of the data");
    return contents_.substr(before, consumed_ - before);
  }

  // What follows an item's bytes: nothing (then the data has ended), a CR,
  // or CR LF.
  void expect_line_end(const std::string& rest) {
    if (rest.empty()) {
      expect(consumed_ == data_end_, "an item without a delimiter runs to the end");
      return;
    }
    expect(rest == "\r" || rest == "\r\n", "an item goes no further than its line end");
    // A CR alone is right only when no LF follows in the file; the size is tested first so that
    // the index stays in range.
    if (rest == "\r")
      expect(consumed_ == contents_.size() || contents_[consumed_] != '\n',
             "the LF after a CR is used up with it");
  }

  void expect_only_blanks_left(std::size_t before) {
    for (std::size_t i = before; i < data_end_; ++i)
      expect(is_blank(contents_[i]), "62 only when nothing but blanks is left");
    expect(consumed_ == data_end_, "a read that fails with 62 used up the blanks");
  }

  // Members are built in this order: channels_ needs files_ and reader_ needs channels_, so they
  // must not be rearranged.
  std::string contents_;
  platform::MemoryFileSystem files_;
  ChannelTable channels_;
  TextReader reader_;
  std::size_t data_end_ = 0;
  std::size_t reads_before_open_ = 0;
  std::size_t consumed_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBytes input(data, size);
  // The first byte gives 1 to 48 operations, the next bytes name them, and what remains is the
  // file's contents.
  std::size_t count = input.byte() % 48 + 1;
  std::string operations = input.bytes(count);
  ReaderUnderTest reader(input.rest());
  // A failed read does not end the run: the next operation goes on from where it stopped.
  for (unsigned char operation : operations) {
    if (operation >= 0xF8) {
      reader.open();  // opened again: back to the first byte
      continue;
    }
    switch (operation % 4) {
      case 0: reader.text_field(); break;
      case 1: reader.number_field(); break;
      case 2: reader.line(); break;
      default: reader.end_of_file(); break;
    }
  }
  return 0;
}
