#pragma once
// DOS-style files over a Linux file system. Drive C: is the root directory;
// its current directory is the process's working directory. Each path
// component is looked up in its directory by its exact spelling first and
// then case-insensitively. Disk files are read ahead in large chunks and
// the 512-byte requests served from memory. A file open for writing holds
// an exclusive advisory lock until it is closed, and one open for reading a
// shared lock, so two runs never write the same screen file at once.
#include <map>
#include <memory>
#include <vector>

#include "platform/file_system.hpp"

namespace tarnivello::platform {

class PosixFileSystem : public FileSystem {
 public:
  PosixFileSystem();
  ~PosixFileSystem() override;

  std::optional<std::vector<std::string>> current_directory(char drive) override;
  HostError open(const HostPath& path, OpenMode mode, Handle& handle) override;
  HostError create(const HostPath& path, Handle& handle) override;
  HostError truncate(Handle handle) override;
  HostError read(Handle handle, std::uint8_t* buffer, std::size_t size,
                 std::size_t& delivered) override;
  HostError write(Handle handle, const std::uint8_t* data, std::size_t size,
                  std::size_t& stored) override;
  HostError close(Handle handle) override;
  bool is_character_device(Handle handle) override;
  HostError set_raw(Handle handle) override;

  // How long an open waits for another process's lock before it gives up
  // with a sharing violation.
  static constexpr int lock_wait_milliseconds = 10'000;

 private:
  struct ReadAhead;
  std::map<Handle, std::unique_ptr<ReadAhead>> read_ahead_;
};

// The host path of a HostPath, each component looked up case-insensitively
// where the exact spelling does not exist. For a path whose last component
// does not exist, that component stays as given. Reports path_not_found
// when a directory of the path is missing.
HostError resolve_host_path(const HostPath& path, std::string& resolved);

}  // namespace tarnivello::platform
