#include "platform/posix/directory_listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/posix/interrupted_calls.hpp"

namespace tarnivello::platform {

namespace {

// As much as readdir asks for at a time: a directory of a few hundred
// names in one call.
constexpr std::size_t block_bytes = 32 * 1024;

int list_from_start(int directory, bool (*each)(const char*, void*), void* context) {
  // Words, so that every record the kernel lays out is aligned; left
  // uninitialised, so that only the pages the kernel fills are touched
  // (a small directory's listing makes one page resident, not eight).
  std::unique_ptr<std::uint64_t[]> block(new std::uint64_t[block_bytes / sizeof(std::uint64_t)]);
  char* bytes = reinterpret_cast<char*>(block.get());
  for (;;) {
    ssize_t filled = retrying([&] { return ::getdents64(directory, bytes, block_bytes); });
    if (filled < 0) return errno;
    if (filled == 0) return 0;
    for (ssize_t at = 0; at < filled;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(bytes + at);
      if (!each(entry->d_name, context)) return 0;
      at += entry->d_reclen;
    }
  }
}

}  // namespace

int list_directory(int directory, ListFrom from, bool (*each)(const char*, void*),
                   void* context) {
  bool itself = from != ListFrom::path_only;
  if (itself && from == ListFrom::anywhere && ::lseek(directory, 0, SEEK_SET) != 0) {
    if (errno != EBADF) return errno;
    itself = false;
  }
  if (itself) {
    int error_number = list_from_start(directory, each, context);
    if (error_number != EBADF) return error_number;
  }
  // Opened as a path only: read through a descriptor that may be read.
  int readable = open_at_retrying(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable < 0) return errno;
  int error_number = list_from_start(readable, each, context);
  ::close(readable);
  return error_number;
}

}  // namespace tarnivello::platform
