#pragma once
// The channels 1 to 255 that the text file reader and writer share, and
// the closing of channels of both kinds. A file written on a channel takes
// the place of its name only when the channel is closed (committed); the
// endings that drop channels leave every name as it was.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/file_system.hpp"

namespace tarnivello {

enum class ChannelMode { input, output };

// What a channel is asked for, and what it must be open for.
enum class ChannelUse {
  read,      // a read: open for reading, 62 on a channel open for writing
  end_test,  // an end-of-file test: open for reading, 54 otherwise
  write,     // a write: open for writing, 54 on a channel open for reading
};

inline constexpr int lowest_channel = 1;
inline constexpr int highest_channel = 255;
inline constexpr std::size_t block_size = 512;

// What every open channel holds. A channel is for reading or for writing:
// its record is an InputChannel or an OutputChannel, as its mode says.
struct Channel {
  virtual ~Channel() = default;

  const ChannelMode mode;
  platform::Handle handle = -1;
  const bool device;  // a character device rather than a disk file
  std::string completed_path;  // empty for the console
  std::string host_path;       // the host's name of the file, for messages

 protected:
  Channel(ChannelMode the_mode, bool is_device) : mode(the_mode), device(is_device) {}
};

// The buffer of a channel open for reading: `size` bytes at an address
// aligned for the line scan's vectors.
struct ReadBuffer {
  static constexpr std::size_t alignment = 64;

  ReadBuffer() = default;
  explicit ReadBuffer(std::size_t bytes)
      : size(bytes),
        storage(new std::uint8_t[bytes + alignment - 1]),
        start(storage.get() +
              (alignment - reinterpret_cast<std::uintptr_t>(storage.get()) % alignment) % alignment) {}

  std::size_t size = 0;
  std::unique_ptr<std::uint8_t[]> storage;
  std::uint8_t* start = nullptr;
};

// Where a line of a disk file lay as a reading saw it: line `line` (from
// 1) from byte `start` to `end` (after its line end), and whether an LF
// that ends no line came before it.
struct LineMark {
  std::uint64_t line = 0;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool lone_line_feed_before = false;
};

// A channel open for reading: one block of the file and the read position.
// A disk file is read in blocks of the size its file system asks for, a
// device one byte at a time.
struct InputChannel : Channel {
  explicit InputChannel(bool is_device = false, std::size_t disk_block = block_size)
      : InputChannel(is_device, ReadBuffer(is_device || disk_block == 0 ? 1 : disk_block)) {}
  InputChannel(bool is_device, ReadBuffer read_buffer)
      : Channel(ChannelMode::input, is_device),
        block(read_buffer.size),
        held(std::move(read_buffer)),
        buffer(held.start) {}

  const std::size_t block;  // bytes asked of the host at a time: 1 for a device
  ReadBuffer held;          // given back to the table when the channel closes
  std::uint8_t* const buffer;  // only the first `fill` bytes are ever read
  std::size_t fill = 0;
  std::size_t position = 0;
  bool more_data = true;
  // How the file's lines have ended so far, for the causes of failures
  // and the warnings: the CRs used up as line ends, and whether an LF
  // that ends no line (one not right after such a CR) was taken; of the
  // CRs, those an LF followed and those another byte followed.
  std::uint64_t line_ends = 0;
  bool lone_line_feed = false;
  std::uint64_t line_feeds_after_cr = 0;
  std::uint64_t lone_carriage_returns = 0;
  // The file offset of buffer[0], and the lines whose place the reader
  // notes (text_reader.hpp): at line_ends == mark_due it notes the next.
  std::uint64_t block_start = 0;
  std::uint64_t mark_due = ~std::uint64_t{0};
  std::uint64_t mark_stride = 0;
  std::uint64_t mark_below = 0;
  std::vector<LineMark> marks;
  LineMark next_mark;
};

// A channel open for writing: the bytes not yet handed to the host.
struct OutputChannel : Channel {
  explicit OutputChannel(bool is_device = false)
      : Channel(ChannelMode::output, is_device), capacity(is_device ? 1 : block_size) {}

  bool console = false;  // SCRN: or CONS:, written through the console
  std::array<std::uint8_t, block_size> buffer{};
  const std::size_t capacity;  // bytes held before a flush: 1 for a device
  std::size_t fill = 0;
};

class ChannelTable {
 public:
  explicit ChannelTable(platform::FileSystem& files) : files_(files) {}
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;

  platform::FileSystem& files() { return files_; }

  static bool valid_number(int number) {
    return number >= lowest_channel && number <= highest_channel;
  }
  // The open channel of that number, or nullptr (also for invalid numbers).
  Channel* find(int number) {
    return valid_number(number) ? channels_[static_cast<std::size_t>(number)].get() : nullptr;
  }
  // The channel of that number when it is open for writing, else nullptr.
  OutputChannel* find_output(int number) {
    Channel* channel = find(number);
    if (!channel || channel->mode != ChannelMode::output) return nullptr;
    return static_cast<OutputChannel*>(channel);
  }
  // The channel of that number, open as the use needs: 52 when it is not
  // open, the use's own failure when it is open the other way.
  InputChannel& input_for(int number, ChannelUse use);
  OutputChannel& output_for(int number);
  // Whether any open channel holds this completed path.
  bool path_open(const std::string& completed_path) const;

  // The checks of a channel about to be opened: 52 for a number outside
  // 1 to 255, 55 for one that is open.
  void require_free(int number) const;
  // Takes a new record for a free, valid number.
  Channel& add(int number, std::unique_ptr<Channel> channel);
  // The record of a file the host has just opened on a free number. A
  // stream (a character device, pipe or socket) gets a 1-byte buffer;
  // a disk file opened for reading gets a block of the host's size.
  // When that fails (57), or there is no memory for the record (7), the
  // handle is closed and the channel stays free.
  void add_file(int number, ChannelMode mode, platform::Handle handle,
                std::string completed_path);

  // Closes one channel; a number that names no open channel is passed
  // over. An output channel is flushed and its file committed. Raises the
  // failure of a flush, commit or close that fails, with the channel
  // already free; a file that fails so is dropped.
  void close_channel(int number);
  // Closes every open channel: the input channels first, lowest number
  // first, then the output channels, whose files are all flushed and synced
  // before the first is committed, so a full disk leaves every one of them
  // uncommitted. The output files are committed as one set: all of them,
  // or none. Stops at the first failure (raised, with that channel free
  // and its file dropped); when a commit fails, the commits before it are
  // undone and the other output files dropped too. Input channels after a
  // failure stay open, so a caller that must go on calls it again.
  void close_all();
  // Closes every open channel without writing anything out: output files
  // not committed are dropped, and their names keep what they held. Stops
  // at the first failure as close_all does.
  void drop_all();
  bool any_open() const;

  // Writes out the buffered bytes of an output channel; the buffer is
  // empty afterwards even when the flush fails. A short write drops the
  // file, frees the channel and fails with 61 (57 for a device). Passes
  // over a number that names no channel open for writing to a file.
  void flush(int number);
  // Flushes an output channel, then hands these bytes to its file at once,
  // with a flush's failures: for many lines written together.
  void write_through(int number, const std::uint8_t* data, std::size_t size);

 private:
  // Releases the record without touching its handle; the buffer of an
  // input channel is kept for the next.
  void release(int number);
  // Hands bytes of an output channel to its file, with a flush's failures.
  void hand_over(int number, OutputChannel& channel, const std::uint8_t* data, std::size_t size);
  // Flushes an output channel and syncs its file; a failure drops the file
  // and frees the channel before it goes on.
  void finish_writing(int number);
  enum class Ending { commit, drop };
  // Frees a channel, then closes its file, committing a finished output
  // file or dropping it; passes over a number that names no open channel.
  // A failure is raised with the channel already free.
  void hand_back(int number, Ending ending);
  // Frees a channel, dropping its file and keeping quiet about the host's
  // report: a failure is on its way already.
  void discard(int number) noexcept;
  // A buffer of that size: the one the last input channel closed gave
  // back (its memory is already the process's own, pages and all), or a
  // new one.
  ReadBuffer read_buffer(std::size_t size);

  platform::FileSystem& files_;
  std::array<std::unique_ptr<Channel>, highest_channel + 1> channels_{};
  ReadBuffer spare_read_buffer_;
};

}  // namespace tarnivello
