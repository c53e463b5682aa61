#pragma once
// The host's file system as the file services see it: files named by a
// drive and a list of path components, opened, created, read, written,
// cut and closed through small integer handles. Every operation reports
// a HostError instead of raising; the services turn reports into failures.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_error.hpp"

namespace tarnivello::platform {

// A path from the root of a drive. Components keep the spelling they were
// given (not upper-cased, not cut to 8.3); an empty component stands for
// two separators in a row.
struct HostPath {
  char drive = 'C';
  std::vector<std::string> components;
};

using Handle = int;

enum class OpenMode { read, write };

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The current directory of a drive, as components from its root in the
  // host's own spelling; nothing when the drive does not exist.
  virtual std::optional<std::vector<std::string>> current_directory(char drive) = 0;

  // Opens an existing file, for reading or for writing; never truncates and
  // never creates. Components are matched case-insensitively when no exact
  // match exists.
  virtual HostError open(const HostPath& path, OpenMode mode, Handle& handle) = 0;

  // Creates a new, empty file, named by the last component as given, and
  // opens it for writing.
  virtual HostError create(const HostPath& path, Handle& handle) = 0;

  // Cuts the file at its current position.
  virtual HostError truncate(Handle handle) = 0;

  // Reads up to size bytes; delivered 0 with no error is the end of the file.
  virtual HostError read(Handle handle, std::uint8_t* buffer, std::size_t size,
                         std::size_t& delivered) = 0;

  // How many bytes a reader of this disk file best asks for at a time.
  virtual std::size_t read_block_size(Handle) { return 512; }

  // Writes size bytes in one request; stored < size is a short write.
  virtual HostError write(Handle handle, const std::uint8_t* data, std::size_t size,
                          std::size_t& stored) = 0;

  virtual HostError close(Handle handle) = 0;

  virtual bool is_character_device(Handle handle) = 0;

  // Switches a character device to untranslated transfer.
  virtual HostError set_raw(Handle handle) = 0;
};

}  // namespace tarnivello::platform
