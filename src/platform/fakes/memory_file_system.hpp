#pragma once
// An in-memory file system for unit tests: files and directories by path,
// case-insensitive like the real host layer, with reports that a test can
// make the next operations give.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.hpp"

namespace tarnivello::platform {

class MemoryFileSystem : public FileSystem {
 public:
  MemoryFileSystem();

  // Paths are written with "/" and start at the root of C:, e.g. "/BBS/TN.CFG".
  void add_directory(const std::string& path);
  void add_file(const std::string& path, const std::string& bytes);
  void add_device(const std::string& path);  // a character device like /dev/null
  bool exists(const std::string& path) const;
  std::string contents(const std::string& path) const;
  // Names as stored, to check the spelling of created files.
  std::vector<std::string> names_in(const std::string& directory) const;
  void set_current_directory(const std::string& path);

  // The next open/create/read/write/close/truncate gives this report.
  std::optional<HostError> fail_open, fail_create, fail_read, fail_write, fail_close,
      fail_truncate;
  // Every write stores at most this many bytes in all (a full disk).
  std::optional<std::size_t> space_left;
  // Every request that reached the host, for tests of block sizes.
  std::vector<std::size_t> read_requests, write_requests;
  // The block size that readers of disk files are told to ask for.
  std::size_t read_block = 512;
  int open_handles() const { return static_cast<int>(handles_.size()); }

  std::optional<std::vector<std::string>> current_directory(char drive) override;
  HostError open(const HostPath& path, OpenMode mode, Handle& handle) override;
  HostError create(const HostPath& path, Handle& handle) override;
  HostError truncate(Handle handle) override;
  HostError read(Handle handle, std::uint8_t* buffer, std::size_t size,
                 std::size_t& delivered) override;
  std::size_t read_block_size(Handle) override { return read_block; }
  HostError write(Handle handle, const std::uint8_t* data, std::size_t size,
                  std::size_t& stored) override;
  HostError close(Handle handle) override;
  bool is_character_device(Handle handle) override;
  HostError set_raw(Handle handle) override;

 private:
  struct Node {
    std::string name;  // as stored
    bool directory = false;
    bool device = false;
    std::string bytes;
  };
  struct OpenFile {
    std::string key;
    OpenMode mode;
    std::size_t position = 0;
  };
  static std::string key_of(const std::string& path);
  std::optional<std::string> resolve(const HostPath& path, bool parent_only,
                                     HostError& error) const;

  std::map<std::string, Node> nodes_;  // by upper-cased path
  std::map<Handle, OpenFile> handles_;
  std::vector<std::string> current_;
  Handle next_handle_ = 3;
};

}  // namespace tarnivello::platform
