#include "services/channel_table.hpp"

#include <new>

#include "services/failure.hpp"
#include "services/host_failures.hpp"

namespace tarnivello {

using platform::HostError;

bool ChannelTable::path_open(const std::string& completed_path) const {
  // A console channel's empty path is never a file's.
  for (const auto& channel : channels_) {
    if (channel && channel->completed_path == completed_path) return true;
  }
  return false;
}

void ChannelTable::require_free(int number) const {
  if (!valid_number(number)) raise_failure(52);
  if (channels_[static_cast<std::size_t>(number)]) raise_failure(55);
}

void ChannelTable::add_file(int number, ChannelMode mode, platform::Handle handle,
                            std::string completed_path) {
  bool device = files_.is_character_device(handle);
  std::unique_ptr<Channel> record;
  try {
    if (mode == ChannelMode::input) {
      record = std::make_unique<InputChannel>(
          device, read_buffer(device ? 1 : files_.read_block_size(handle)));
    } else {
      record = std::make_unique<OutputChannel>(device);
    }
  } catch (const std::bad_alloc&) {
    files_.close(handle);
    raise_failure(7);
  }
  if (device && files_.set_raw(handle) != HostError::none) {
    files_.close(handle);
    raise_failure(57);  // whatever the report
  }
  record->handle = handle;
  record->completed_path = std::move(completed_path);
  add(number, std::move(record));
}

Channel& ChannelTable::add(int number, std::unique_ptr<Channel> channel) {
  channels_[number] = std::move(channel);
  return *channels_[number];
}

void ChannelTable::release(int number) {
  if (!valid_number(number)) return;
  if (channels_[number] && channels_[number]->mode == ChannelMode::input) {
    spare_read_buffer_ = std::move(static_cast<InputChannel&>(*channels_[number]).held);
  }
  channels_[number].reset();
}

ReadBuffer ChannelTable::read_buffer(std::size_t size) {
  if (spare_read_buffer_.size == size) return std::move(spare_read_buffer_);
  return ReadBuffer(size);
}

bool ChannelTable::any_open() const {
  for (const auto& channel : channels_) {
    if (channel) return true;
  }
  return false;
}

void ChannelTable::flush(int number) {
  OutputChannel* found = find_output(number);
  if (!found || found->console) return;
  OutputChannel& channel = *found;
  std::size_t size = channel.fill;
  channel.fill = 0;  // a failed flush loses what it was writing
  if (channel.pending_truncation) {
    channel.pending_truncation = false;
    if (!channel.device) {
      HostError error = files_.truncate(channel.handle);
      if (error != HostError::none) raise_host_failure(HostOperation::truncate, error);
    }
  }
  if (size == 0) return;
  std::size_t stored = 0;
  HostError error = files_.write(channel.handle, channel.buffer.data(), size, stored);
  bool short_write = stored < size && (error == HostError::none || error == HostError::disk_full);
  if (short_write) {
    bool device = channel.device;
    files_.close(channel.handle);
    release(number);
    raise_failure(short_write_failure(device));
  }
  if (error != HostError::none) raise_host_failure(HostOperation::write, error, channel.device);
}

void ChannelTable::close_channel(int number) {
  Channel* channel = find(number);
  if (!channel) return;
  if (OutputChannel* output = find_output(number)) {
    if (output->console) {
      release(number);
      return;
    }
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
  bool device = channel->device;
  HostError error = files_.close(channel->handle);
  release(number);
  if (error != HostError::none) raise_host_failure(HostOperation::close, error, device);
}

void ChannelTable::close_all() {
  for (int number = lowest_channel; number <= highest_channel; ++number) {
    close_channel(number);
  }
}

}  // namespace tarnivello
