/*
 * Keeps the numbered channels of a program and takes each from opening to its end. Output gathers
 * in a channel's buffer, goes to the host through hand_over, and is synced by finish_writing
 * before hand_back commits the file. Numbers are freed by release, which does not close the
 * handle; its callers do that. Failures are raised as exceptions, and several paths free the
 * channel first, so a pointer or reference to one must not be used after such a call has failed.
 */
#include "services/channel_table.hpp"

#include <new>
#include <string>
#include <utility>

#include "services/failure.hpp"
#include "services/host_failures.hpp"

namespace tarnivello {

using platform::HostError;

namespace {

// SCRN: and CONS:, written through the console: no file behind them.
bool is_console(const Channel& channel) {
  // The mode is tested first because it tells which type the record has; the cast is valid for an
  // output channel only.
  return channel.mode == ChannelMode::output && static_cast<const OutputChannel&>(channel).console;
}

}  // namespace

bool ChannelTable::path_open(const std::string& completed_path) const {
  // A console channel's empty path is never a file's.
  for (const auto& channel : channels_) {
    if (channel && channel->completed_path == completed_path) return true;
  }
  return false;
}

namespace {

// The one check of a channel for a use.
Channel& channel_for(Channel* channel, int number, ChannelUse use) {
  using enum FailureNumber;
  if (!channel) {
    raise_failure(bad_file_name_or_number,
                  {"", "channel " + std::to_string(number) + " is not open"});
  }
  // Every use but write needs an input channel.
  const ChannelMode needed = use == ChannelUse::write ? ChannelMode::output : ChannelMode::input;
  if (channel->mode != needed) {
    // Reading from an output channel is reported as input past end, while the other mismatches are
    // a bad file mode.
    raise_failure(use == ChannelUse::read ? input_past_end_of_file : bad_file_mode,
                  {channel->host_path, "channel " + std::to_string(number) +
                                           (needed == ChannelMode::input
                                                ? " is open for writing, not reading"
                                                : " is open for reading, not writing")});
  }
  return *channel;
}

}  // namespace

InputChannel& ChannelTable::input_for(int number, ChannelUse use) {
  // The cast holds because channel_for returns only when the mode fits the use.
  return static_cast<InputChannel&>(channel_for(find(number), number, use));
}

OutputChannel& ChannelTable::output_for(int number) {
  return static_cast<OutputChannel&>(channel_for(find(number), number, ChannelUse::write));
}

// The range is tested before the number serves as an index.
void ChannelTable::require_free(int number) const {
  if (!valid_number(number)) {
    raise_failure(FailureNumber::bad_file_name_or_number, {"", "channel " + std::to_string(number) + " is not from 1 to 255"});
  }
  if (channels_[static_cast<std::size_t>(number)]) {
    raise_failure(FailureNumber::file_already_open, {channels_[static_cast<std::size_t>(number)]->host_path,
                       "channel " + std::to_string(number) + " is already open on this file"});
  }
}

// Takes over the handle: from here on it belongs to the new channel or, on a failure to allocate,
// is closed.
void ChannelTable::add_file(int number, ChannelMode mode, platform::Handle handle,
                            std::string completed_path) {
  bool device = files_.is_stream(handle);
  std::unique_ptr<Channel> record;
  try {
    record = allocate(Storage::channel_record, [&]() -> std::unique_ptr<Channel> {
      if (mode == ChannelMode::output) return std::make_unique<OutputChannel>(device);
      return std::make_unique<InputChannel>(
          device, read_buffer(device ? 1 : files_.read_block_size(handle)));
    });
  } catch (const Failure&) {
    // No channel holds the handle yet, so nothing else would close it.
    files_.close(handle);
    throw;
  }
  record->host_path = files_.host_path(handle);
  record->handle = handle;
  record->completed_path = std::move(completed_path);
  add(number, std::move(record));
}

// Expects a valid, free number, which require_free checks; neither is tested here.
Channel& ChannelTable::add(int number, std::unique_ptr<Channel> channel) {
  channels_[number] = std::move(channel);
  return *channels_[number];
}

void ChannelTable::release(int number) {
  if (!valid_number(number)) return;
  if (channels_[number] && channels_[number]->mode == ChannelMode::input) {
    // The buffer must be moved out before the reset below destroys the channel. It is kept for the
    // next input channel.
    spare_read_buffer_ = std::move(static_cast<InputChannel&>(*channels_[number]).held);
  }
  channels_[number].reset();
}

ReadBuffer ChannelTable::read_buffer(std::size_t size) {
  // Reused only at exactly the size asked for.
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
  if (size == 0) return;
  // The fill is already 0 at this point because a short write destroys the channel inside this
  // call.
  hand_over(number, channel, channel.buffer.data(), size);
}

// Flushes first so that bytes written earlier stay ahead of these.
void ChannelTable::write_through(int number, const std::uint8_t* data, std::size_t size) {
  flush(number);
  OutputChannel* found = find_output(number);
  if (!found || found->console || size == 0) return;
  hand_over(number, *found, data, size);
}

void ChannelTable::hand_over(int number, OutputChannel& channel, const std::uint8_t* data,
                             std::size_t size) {
  std::size_t stored = 0;
  HostError error = files_.write(channel.handle, data, size, stored);
  // With 512 bytes given and 200 stored, no error or a full disk makes a short write, which ends
  // the channel. Any other error is raised below and leaves it open.
  bool short_write = stored < size && (error == HostError::none || error == HostError::disk_full);
  // What the host said, before the closing below can say anything else.
  platform::HostCause said =
      error != HostError::none ? files_.last_cause() : platform::HostCause{channel.host_path, {}};
  if (short_write) {
    // Copied because discard destroys the record that channel refers to.
    bool device = channel.device;
    discard(number);
    raise_short_write(device, said);
  }
  if (error != HostError::none) {
    raise_host_failure(HostOperation::write, error, said, channel.device);
  }
}

// Closes without committing and ignores the result of the close, as it serves paths that already
// have a failure to report.
void ChannelTable::discard(int number) noexcept {
  if (Channel* channel = find(number)) {
    if (!is_console(*channel)) files_.close(channel->handle);
    release(number);
  }
}

// Does not flush, so finish_writing must come first when the output is to be kept. The fields are
// copied because release destroys the record, and the number is free even when the commit or close
// then fails.
void ChannelTable::hand_back(int number, Ending ending) {
  Channel* channel = find(number);
  if (!channel) return;
  const bool console = is_console(*channel);
  const bool committed = ending == Ending::commit && channel->mode == ChannelMode::output;
  const platform::Handle handle = channel->handle;
  const bool device = channel->device;
  const std::string path = channel->host_path;
  release(number);
  if (console) return;
  HostError error = committed ? files_.commit(handle) : files_.close(handle);
  if (error != HostError::none) {
    raise_host_failure(committed ? HostOperation::commit : HostOperation::close, error,
                       files_.last_cause(), device, path);
  }
}

void ChannelTable::finish_writing(int number) {
  OutputChannel* channel = find_output(number);
  if (!channel || channel->console) return;
  try {
    flush(number);
    // The pointer is still good here: a flush that frees the channel also raises.
    HostError error = files_.sync(channel->handle);
    if (error != HostError::none) {
      raise_host_failure(HostOperation::commit, error, files_.last_cause(), channel->device,
                         channel->host_path);
    }
  } catch (const Failure&) {
    discard(number);  // a short write has freed it already
    throw;
  }
}

// A failed flush or sync raises before hand_back, so an incomplete file is not committed.
void ChannelTable::close_channel(int number) {
  finish_writing(number);
  hand_back(number, Ending::commit);
}

void ChannelTable::close_all() {
  for (int number = lowest_channel; number <= highest_channel; ++number) {
    Channel* channel = find(number);
    if (channel && channel->mode == ChannelMode::input) close_channel(number);
  }
  // All output is flushed and synced before the first commit, so a full disk is met while no name
  // has changed yet.
  for (int number = lowest_channel; number <= highest_channel; ++number) finish_writing(number);
  // The files are committed as one set: when one commit fails, those
  // before it are undone and those after it dropped, so every name keeps
  // what it held.
  files_.begin_commits();
  try {
    for (int number = lowest_channel; number <= highest_channel; ++number) {
      hand_back(number, Ending::commit);
    }
  } catch (const Failure& failure) {
    // Channels already handed back are empty slots and are passed over. If the second of three
    // files fails, the third is dropped here and the first is undone below.
    for (int number = lowest_channel; number <= highest_channel; ++number) discard(number);
    if (files_.undo_commits() != HostError::none) {
      platform::HostCause said = files_.last_cause();
      // The first failure stays the one raised; what the undo said is added to its reason.
      Cause cause = failure.cause();
      cause.reason += "; and " + said.path + ": " + said.reason;
      raise_with_cause(failure, std::move(cause));
    }
    throw;
  }
  // Reached only when every commit has succeeded.
  files_.settle_commits();
}

// Nothing is flushed or committed: bytes still in a buffer are lost, and the files are only
// closed.
void ChannelTable::drop_all() {
  for (int number = lowest_channel; number <= highest_channel; ++number) {
    hand_back(number, Ending::drop);
  }
}

}  // namespace tarnivello
