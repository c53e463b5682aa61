#include "services/text_writer.hpp"

#include <new>

#include "services/console.hpp"
#include "services/failure.hpp"
#include "services/name_completion.hpp"

namespace tarnivello {

using platform::HostError;

namespace {

// The three requests to the host that opening for writing may make.
enum class OpenStage { first_open, creation, second_open };

struct OpenRefusal {
  OpenStage stage;
  HostError error;
  int failure;
};

// What a refused request becomes, after device trouble has been ruled
// out. A refusal found nowhere here is 67 "Too many files".
constexpr OpenRefusal open_refusals[] = {
    {OpenStage::first_open, HostError::path_not_found, 76},
    {OpenStage::first_open, HostError::access_denied, 75},
    {OpenStage::creation, HostError::path_not_found, 76},
    {OpenStage::creation, HostError::access_denied, 75},
    {OpenStage::creation, HostError::no_directory_entry, 67},
    {OpenStage::creation, HostError::disk_full, 67},
    {OpenStage::second_open, HostError::path_not_found, 76},
    {OpenStage::second_open, HostError::access_denied, 75},
    {OpenStage::second_open, HostError::file_not_found, 53},
};

[[noreturn]] void raise_open_refusal(OpenStage stage, HostError error) {
  if (int trouble = platform::device_trouble_failure(error, false)) raise_failure(trouble);
  for (const auto& refusal : open_refusals) {
    if (refusal.stage == stage && refusal.error == error) raise_failure(refusal.failure);
  }
  raise_failure(67);
}

// Opens the file for writing, creating it first when it does not exist.
platform::Handle open_for_writing(platform::FileSystem& files, platform::HostPath path) {
  platform::Handle handle = -1;
  HostError error = files.open(path, platform::OpenMode::write, handle);
  if (error == HostError::none) return handle;
  if (error != HostError::file_not_found) raise_open_refusal(OpenStage::first_open, error);

  // New files get the upper-case spelling that every name has here.
  if (!path.components.empty()) path.components.back() = dos_upper_case(path.components.back());
  error = files.create(path, handle);
  if (error != HostError::none) raise_open_refusal(OpenStage::creation, error);
  files.close(handle);  // the file exists now; a failed close changes nothing of it

  error = files.open(path, platform::OpenMode::write, handle);
  if (error != HostError::none) raise_open_refusal(OpenStage::second_open, error);
  return handle;
}

}  // namespace

void TextWriter::open_output(const Text& name, int channel) {
  if (name.empty()) raise_failure(52);

  std::string device = device_name(name);
  if (!device.empty()) {
    channels_.require_free(channel);
    if (device == "KYBD") raise_failure(54);
    if (device != "SCRN" && device != "CONS") raise_failure(68);  // no ports on this host
    std::unique_ptr<Channel> record;
    try {
      record = std::make_unique<Channel>();
    } catch (const std::bad_alloc&) {
      raise_failure(7);
    }
    record->mode = ChannelMode::output;
    record->console = true;
    channels_.add(channel, std::move(record));
    return;
  }

  CompletedName completed = complete_name(name, channels_.files());
  channels_.require_free(channel);
  if (channels_.path_open(completed.completed_path)) raise_failure(55);

  platform::Handle handle = open_for_writing(channels_.files(), completed.host_path);
  channels_.add_file(channel, ChannelMode::output, handle, std::move(completed.completed_path));
}

Channel& TextWriter::output_channel(int channel) {
  Channel* found = channels_.find(channel);
  if (!found) raise_failure(52);
  if (found->mode != ChannelMode::output) raise_failure(54);
  return *found;
}

void TextWriter::put_bytes(int number, Channel& channel, const Text& bytes) {
  for (char c : bytes) {
    auto byte = static_cast<std::uint8_t>(c);
    if (channel.device && byte == 26) continue;  // never sent to a device
    // A flush either returns with the channel still open or raises.
    if (channel.write_fill == channel.write_capacity) channels_.flush(number);
    channel.write_buffer[channel.write_fill++] = byte;
    if (byte == 13) {
      channel.column = 0;
    } else if (byte >= 32) {
      channel.column = (channel.column + 1) % 256;
    }
  }
}

void TextWriter::end_statement(int number, Channel& channel) {
  if (channel.device && channel.write_fill > 0) channels_.flush(number);
}

void TextWriter::write_text(int channel, const Text& item) {
  Channel& record = output_channel(channel);
  if (record.console) {
    console_.print_text(item);
    return;
  }
  put_bytes(channel, record, item);
  end_statement(channel, record);
}

void TextWriter::write_line(int channel, const Text& item) {
  Channel& record = output_channel(channel);
  if (record.console) {
    console_.print_line(item);
    return;
  }
  put_bytes(channel, record, item);
  put_bytes(channel, record, "\r\n");
  end_statement(channel, record);
}

Text text_from_byte(int code) {
  if (code < 0 || code > 255) raise_failure(5);
  return Text(1, static_cast<char>(code));
}

Text join_text(const Text& first, const Text& second) {
  if (first.size() + second.size() > longest_text) raise_failure(5);
  return first + second;
}

}  // namespace tarnivello
