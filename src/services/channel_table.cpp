#include "services/channel_table.hpp"

#include <new>

#include "services/failure.hpp"

namespace tarnivello {

using platform::HostError;

namespace {

// A write or close that the host fails for a reason that is not device
// trouble: 70 for a sharing or lock violation, else 75.
int access_failure(HostError error) {
  return error == HostError::sharing_violation ? 70 : 75;
}

int io_failure(HostError error, bool device) {
  if (int trouble = platform::device_trouble_failure(error, device)) return trouble;
  if (device) return 57;
  return access_failure(error);
}

}  // namespace

bool ChannelTable::path_open(const std::string& completed_path) const {
  for (const auto& channel : channels_) {
    if (channel && !channel->console && channel->completed_path == completed_path) return true;
  }
  return false;
}

void ChannelTable::require_free(int number) const {
  if (!valid_number(number)) raise_failure(52);
  if (channels_[static_cast<std::size_t>(number)]) raise_failure(55);
}

void ChannelTable::add_file(int number, ChannelMode mode, platform::Handle handle,
                            std::string completed_path) {
  std::unique_ptr<Channel> record;
  try {
    record = std::make_unique<Channel>();
  } catch (const std::bad_alloc&) {
    files_.close(handle);
    raise_failure(7);
  }
  record->mode = mode;
  record->handle = handle;
  record->completed_path = std::move(completed_path);
  if (files_.is_character_device(handle)) {
    if (files_.set_raw(handle) != HostError::none) {
      files_.close(handle);
      raise_failure(57);
    }
    record->device = true;
    record->read_block = 1;
    record->write_capacity = 1;
  }
  add(number, std::move(record));
}

Channel& ChannelTable::add(int number, std::unique_ptr<Channel> channel) {
  channels_[number] = std::move(channel);
  return *channels_[number];
}

void ChannelTable::release(int number) {
  if (valid_number(number)) channels_[number].reset();
}

bool ChannelTable::any_open() const {
  for (const auto& channel : channels_) {
    if (channel) return true;
  }
  return false;
}

void ChannelTable::flush(int number) {
  Channel* found = find(number);
  if (!found || found->mode != ChannelMode::output || found->console) return;
  Channel& channel = *found;
  std::size_t size = channel.write_fill;
  channel.write_fill = 0;  // a failed flush loses what it was writing
  if (channel.pending_truncation) {
    channel.pending_truncation = false;
    if (!channel.device) {
      HostError error = files_.truncate(channel.handle);
      if (error != HostError::none) raise_failure(io_failure(error, channel.device));
    }
  }
  if (size == 0) return;
  std::size_t stored = 0;
  HostError error = files_.write(channel.handle, channel.write_buffer.data(), size, stored);
  bool short_write = stored < size && (error == HostError::none || error == HostError::disk_full);
  if (short_write) {
    bool device = channel.device;
    files_.close(channel.handle);
    release(number);
    raise_failure(device ? 57 : 61);
  }
  if (error != HostError::none) raise_failure(io_failure(error, channel.device));
}

void ChannelTable::close_channel(int number) {
  Channel* channel = find(number);
  if (!channel) return;
  if (channel->mode == ChannelMode::output && !channel->console) {
    try {
      flush(number);
    } catch (const Failure&) {
      // The channel is freed before the failure goes on.
      if (Channel* still_open = find(number)) {
        files_.close(still_open->handle);
        release(number);
      }
      throw;
    }
  }
  if (channel->console) {
    release(number);
    return;
  }
  bool device = channel->device;
  HostError error = files_.close(channel->handle);
  release(number);
  if (error != HostError::none) raise_failure(io_failure(error, device));
}

void ChannelTable::close_all() {
  for (int number = lowest_channel; number <= highest_channel; ++number) {
    close_channel(number);
  }
}

}  // namespace tarnivello
