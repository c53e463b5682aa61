#include "services/text_writer.hpp"

#include <new>
#include <string>

#include "services/console.hpp"
#include "services/failure.hpp"
#include "services/host_failures.hpp"
#include "services/name_completion.hpp"

namespace tarnivello {

using platform::HostError;

namespace {

// Opens a replacement of the file (or the device at its name), or of a
// new file when nothing stands at the name yet. name is the completed
// name, for messages where the host names no path.
platform::Handle open_for_writing(platform::FileSystem& files, platform::HostPath path,
                                  const std::string& name) {
  platform::Handle handle = -1;
  HostError error = files.open(path, platform::OpenMode::write, handle);
  if (error == HostError::none) return handle;
  if (error != HostError::file_not_found) {
    raise_host_failure(HostOperation::open_for_writing, error, files.last_cause(), false, name);
  }

  // New files get the upper-case spelling that every name has here.
  if (!path.components.empty()) path.components.back() = dos_upper_case(path.components.back());
  error = files.create(path, handle);
  if (error != HostError::none) {
    raise_host_failure(HostOperation::creation, error, files.last_cause(), false, name);
  }
  return handle;
}

}  // namespace

void TextWriter::open_output(const Text& name, int channel) {
  require_name(name);

  std::string device = device_name(name);
  if (!device.empty()) {
    channels_.require_free(channel);
    if (device == "KYBD") raise_failure(FailureNumber::bad_file_mode, {name, "the keyboard cannot be written to"});
    if (device != "SCRN" && device != "CONS") {
      raise_failure(FailureNumber::device_unavailable, {name, "no such device on this host"});  // no ports here
    }
    auto record =
        allocate(Storage::channel_record, [] { return std::make_unique<OutputChannel>(); });
    record->console = true;
    channels_.add(channel, std::move(record));
    return;
  }

  CompletedName completed = complete_name(name, channels_.files());
  channels_.require_free(channel);
  if (channels_.path_open(completed.completed_path)) {
    raise_failure(FailureNumber::file_already_open, {completed.completed_path, "the file is already open on another channel"});
  }

  platform::Handle handle =
      open_for_writing(channels_.files(), completed.host_path, completed.completed_path);
  channels_.add_file(channel, ChannelMode::output, handle, std::move(completed.completed_path));
}

void TextWriter::put_bytes(int number, OutputChannel& channel, const Text& bytes) {
  for (char c : bytes) {
    auto byte = static_cast<std::uint8_t>(c);
    if (channel.device && byte == 26) continue;  // never sent to a device
    // A flush either returns with the channel still open or raises.
    if (channel.fill == channel.capacity) channels_.flush(number);
    channel.buffer[channel.fill++] = byte;
  }
}

void TextWriter::write_item(int channel, const Text& item, bool line_end) {
  OutputChannel& record = channels_.output_for(channel);
  if (record.console) {
    if (line_end) {
      console_.print_line(item);
    } else {
      console_.print_text(item);
    }
    return;
  }
  put_bytes(channel, record, item);
  if (line_end) put_bytes(channel, record, "\r\n");
  // A character device gets its buffered byte at the end of each write.
  if (record.device && record.fill > 0) channels_.flush(channel);
}

void TextWriter::write_lines(int channel, std::string_view lines) {
  OutputChannel& record = channels_.output_for(channel);
  if (record.console || record.device) {
    write_item(channel, Text(lines), false);
    return;
  }
  channels_.write_through(channel, reinterpret_cast<const std::uint8_t*>(lines.data()),
                          lines.size());
}

Text text_from_byte(int code) {
  if (code < 0 || code > 255) {
    raise_failure(FailureNumber::illegal_function_call, {"", "character code " + std::to_string(code) + " is not from 0 to 255"});
  }
  return Text(1, static_cast<char>(code));
}

Text join_text(const Text& first, const Text& second) {
  if (first.size() + second.size() > longest_text) {
    raise_failure(FailureNumber::illegal_function_call, {"", "the joined text would be longer than 32767 bytes"});
  }
  return first + second;
}

}  // namespace tarnivello
