#pragma once
// DOS-style files over a Linux file system. Drive C: is the root directory;
// its current directory is the process's working directory. Each path
// component is looked up in its directory by its exact spelling first and
// then case-insensitively. Disk files are read in large blocks straight
// into the reader's buffer, smaller requests through a read-ahead. A file
// open for writing holds
// an exclusive advisory lock until it is closed, and one open for reading a
// shared lock, so two runs never write the same screen file at once. A
// file-size limit makes a write short while SIGXFSZ is ignored, as the
// process settings of a run have it.
#include <map>
#include <memory>
#include <vector>

#include "platform/file_system.hpp"

namespace tarnivello::platform {

class PosixFileSystem : public FileSystem {
 public:
  // How long an open waits for another process's lock before it gives up
  // with a sharing violation.
  static constexpr int lock_wait_milliseconds = 10'000;

  explicit PosixFileSystem(int lock_wait = lock_wait_milliseconds);
  ~PosixFileSystem() override;  // closes every handle still open
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  std::optional<std::vector<std::string>> current_directory(char drive) override;
  HostError open(const HostPath& path, OpenMode mode, Handle& handle) override;
  HostError create(const HostPath& path, Handle& handle) override;
  HostError truncate(Handle handle) override;
  HostError read(Handle handle, std::uint8_t* buffer, std::size_t size,
                 std::size_t& delivered) override;
  std::size_t read_block_size(Handle handle) override;
  HostError write(Handle handle, const std::uint8_t* data, std::size_t size,
                  std::size_t& stored) override;
  HostError close(Handle handle) override;
  // Character devices, pipes and sockets: streams that cannot be cut.
  bool is_character_device(Handle handle) override;
  // Nothing to switch: descriptors carry bytes untranslated (a terminal's
  // own output settings are left as the console set them).
  HostError set_raw(Handle handle) override;

 private:
  struct ReadAhead;
  struct OpenFile {
    std::unique_ptr<ReadAhead> read_ahead;  // disk files open for reading
  };
  // Locks and registers a descriptor just opened; closes it on failure.
  HostError finish_open(int descriptor, OpenMode mode, Handle& handle);
  HostError wait_for_lock(int descriptor, OpenMode mode) const;
  HostError read_ahead(int descriptor, ReadAhead& ahead, std::uint8_t* buffer,
                       std::size_t size, std::size_t& delivered);

  int lock_wait_;
  std::map<Handle, OpenFile> open_files_;
};

// The host path of a HostPath, each component looked up case-insensitively
// where the exact spelling does not exist; the whole path as spelt, and
// then its directory, are tried in one call each first. For a path whose
// last component does not exist, that component stays as given. Reports
// path_not_found when a directory of the path is missing, and no_such_unit
// for a drive other than C:.
HostError resolve_host_path(const HostPath& path, std::string& resolved);

}  // namespace tarnivello::platform
