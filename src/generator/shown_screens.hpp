#pragma once
// The file system of a run that shows a screen instead of writing it:
// reading goes to the host's files, and every file opened or created for
// writing is held in memory instead, so no screen file, temporary name or
// lock is touched. When the screen asked for is committed, its bytes go to
// standard output (Terminal::write_screen); the other is dropped.
#include <cstdint>
#include <map>
#include <string>

#include "platform/host/file_system.hpp"
#include "platform/host/terminal.hpp"

namespace tarnivello {

class ShownScreens : public platform::FileSystem {
 public:
  // `shown` is the file name of the screen to show, "QUOTE.ANS" or
  // "QUOTE.ASC" (matched without regard to case).
  ShownScreens(platform::FileSystem& host, platform::Terminal& terminal, std::string shown)
      : host_(host), terminal_(terminal), shown_(std::move(shown)) {}

  std::optional<std::vector<std::string>> current_directory(char drive) override {
    return host_.current_directory(drive);
  }
  platform::HostError open(const platform::HostPath& path, platform::OpenMode mode,
                           platform::Handle& handle) override;
  platform::HostError create(const platform::HostPath& path, platform::Handle& handle) override;
  platform::HostError read(platform::Handle handle, std::uint8_t* buffer, std::size_t size,
                           std::size_t& delivered) override {
    return host_.read(handle, buffer, size, delivered);
  }
  std::size_t read_block_size(platform::Handle handle) override {
    return held_.count(handle) ? 512 : host_.read_block_size(handle);
  }
  platform::HostError write(platform::Handle handle, const std::uint8_t* data, std::size_t size,
                            std::size_t& stored) override;
  platform::HostError sync(platform::Handle handle) override;
  platform::HostError commit(platform::Handle handle) override;
  // Held files are never committed to the host; the host's own set (none
  // while a screen is shown) is its own.
  void begin_commits() override { host_.begin_commits(); }
  void settle_commits() override { host_.settle_commits(); }
  platform::HostError undo_commits() override { return host_.undo_commits(); }
  std::vector<std::string> take_warnings() override { return host_.take_warnings(); }
  platform::HostError close(platform::Handle handle) override;
  bool is_stream(platform::Handle handle) override {
    return !held_.count(handle) && host_.is_stream(handle);
  }
  platform::DirectoryState directory_state(const platform::HostPath& directory) override {
    return host_.directory_state(directory);
  }
  std::string path_on_disk(const platform::HostPath& path) override {
    return host_.path_on_disk(path);
  }
  std::string acting_as() const override { return host_.acting_as(); }
  platform::HostCause last_cause() const override { return host_.last_cause(); }
  std::string host_path(platform::Handle handle) const override;

 private:
  struct Held {
    std::string name;   // the path as the run named it, for messages
    bool shown = false;  // the screen asked for
    std::string bytes;
  };

  platform::HostError hold(const platform::HostPath& path, platform::Handle& handle);

  platform::FileSystem& host_;
  platform::Terminal& terminal_;
  std::string shown_;
  std::map<platform::Handle, Held> held_;
  // Far above any descriptor the host gives out.
  platform::Handle next_handle_ = 1 << 24;
};

}  // namespace tarnivello
