#pragma once
// Reading byte files on numbered channels: text fields, number fields and
// whole lines, byte by byte from a block buffer (of the size the file
// system asks for, one byte for a device), and plain lines many at once.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "services/channel_table.hpp"
#include "services/line_scan.hpp"
#include "services/text.hpp"

namespace tarnivello {

// How a channel's lines have ended so far (zeros for a channel not open
// for reading): the line the next read starts in is line_ends + 1.
// Of the CRs that ended lines, an LF followed some (CR LF, as the file's
// lines end) and another byte others (a CR inside what an editor shows as
// one line); the quick count of plain lines does not tell these apart.
struct LineShape {
  std::uint64_t line_ends = 0;
  bool lone_line_feed = false;
  std::uint64_t line_feeds_after_cr = 0;
  std::uint64_t lone_carriage_returns = 0;
};

// Where lines of a file lay when one reading took them all (every
// stride-th line's place), and the file's identity then.
struct LineMarks {
  std::optional<platform::FileIdentity> identity;
  std::vector<LineMark> marks;
};

class TextReader {
 public:
  explicit TextReader(ChannelTable& channels) : channels_(channels) {}

  // What stands at the name must be a regular file (the host reads no
  // other): when it is not, the open fails with 75 and a cause saying what
  // it is and then `why_a_file`, the reason the file must be one ("the
  // list is read twice, so it must be a regular file").
  void open_input(const Text& name, int channel, std::string_view why_a_file = {});
  Text read_text_field(int channel);
  float read_number_field(int channel);
  Text read_line(int channel);
  // read_line into an existing text, reusing its storage; on a failure the
  // text keeps its old value.
  void read_line_into(int channel, Text& line);
  // -1 when no byte is left, 0 otherwise.
  int end_of_file(int channel);
  LineShape line_shape(int channel);
  // Whether the last text field read began with a double quote, which
  // then ended it (a comma need not follow).
  bool last_field_quoted() const { return quoted_; }

  // Up to `limit` lines at once, exactly as that many read_line calls would
  // give them: the plain lines (line_scan.hpp) that lie whole in the
  // channel's read buffer. No host read, no failure: it gives 0 and takes
  // nothing where the next line needs read_line itself (a channel not open
  // for reading, a device, a line that runs past the buffer, a byte rule).
  // The last line taken goes into `last`; gives how many were taken.
  std::uint64_t take_plain_lines(int channel, std::uint64_t limit, Text& last);
  // The line scan take_plain_lines uses; the widest the machine has unless
  // a test chooses another (none: take_plain_lines takes nothing).
  void use_line_scan(LineScan scan) { scan_ = line_scan_available(scan) ? scan : best_line_scan(); }

  // Line marks, so that a second reading of an unchanged file need not
  // read it all again. From here on the channel, a disk file not read yet,
  // notes the place of every line whose number is a multiple of the
  // stride and below `below` (line numbers that no reading past them is
  // asked for need none). A failure on the channel drops its marks.
  void mark_lines(int channel, std::uint64_t below);
  // The stride: 65,536 lines (a table of 256 marks for 2^24 lines) unless
  // a test chooses another; at least 2, 0 for no marks at all.
  void mark_lines_every(std::uint64_t stride) { mark_stride_ = stride < 2 ? 0 : stride; }
  std::uint64_t mark_stride() const { return mark_stride_; }
  // The channel's marks and its file's identity, taken from it. Empty
  // unless the reading met the end of the data without a failure.
  LineMarks take_line_marks(int channel);
  // Up to `limit` lines at once on a channel opened afresh, as that many
  // read_line calls would give them, from the last marked line at or
  // before line `limit`: the lines before it are passed over. Only when
  // the channel's file has the identity the marks were noted with, the
  // line before the mark ends where the marks say and the marked line is
  // a plain one (line_scan.hpp) that ends there too; otherwise, and on any
  // host trouble, it takes nothing (0) and leaves the channel as it was.
  // The last line taken goes into `last`; gives how many were taken.
  std::uint64_t take_lines_from_mark(int channel, const LineMarks& marks, std::uint64_t limit,
                                     Text& last);

  void close_channel(int channel) { channels_.close_channel(channel); }
  void close_all() { channels_.close_all(); }

 private:
  enum class FieldMode { text, number };

  // Collects one field into collected_ (text fields keep their opening
  // double quote there).
  void collect_field(InputChannel& channel, FieldMode mode);
  void collect_line(InputChannel& channel);
  // Up to `limit` plain lines of the buffer, as take_plain_lines says.
  std::uint64_t take_plain_stretch(InputChannel& input, std::uint64_t limit, Text& last);
  // After plain lines taken up to `end`: a CR alone there and an end mark
  // after it end the data.
  static void end_after_plain_lines(InputChannel& input, std::size_t end);

  ChannelTable& channels_;
  Text collected_;  // reused between reads
  bool quoted_ = false;
  LineScan scan_ = best_line_scan();
  std::uint64_t mark_stride_ = 65'536;
};

}  // namespace tarnivello
