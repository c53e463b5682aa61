#pragma once
// Writing byte files on numbered channels: items and CR LF line ends into a
// 512-byte buffer (1 byte for a character device). A file is written as a
// replacement that takes its name's place when the channel is closed; until
// then the name holds what it held. SCRN: and CONS: write to the console.
// Also the two text operations that build items and paths.
#include <string_view>

#include "services/channel_table.hpp"
#include "services/text.hpp"

namespace tarnivello {

class Console;

class TextWriter {
 public:
  TextWriter(ChannelTable& channels, Console& console) : channels_(channels), console_(console) {}

  void open_output(const Text& name, int channel);
  void write_text(int channel, const Text& item) { write_item(channel, item, false); }
  void write_line(int channel, const Text& item) { write_item(channel, item, true); }
  // Many lines at once, their line ends included, as write_text would
  // write them to a disk file, but handed to the host in one piece.
  void write_lines(int channel, std::string_view lines);

  void close_channel(int channel) { channels_.close_channel(channel); }
  void close_all() { channels_.close_all(); }
  // Closes every channel, dropping the files written: their names keep
  // what they held.
  void drop_all() { channels_.drop_all(); }

 private:
  // The bytes of an item, then CR LF when it ends a line.
  void write_item(int channel, const Text& item, bool line_end);
  void put_bytes(int number, OutputChannel& channel, const Text& bytes);

  ChannelTable& channels_;
  Console& console_;
};

// The one-byte text of a code 0 to 255; any other code fails with 5.
Text text_from_byte(int code);
// The bytes of both texts in order; beyond 32767 bytes fails with 5.
Text join_text(const Text& first, const Text& second);

}  // namespace tarnivello
