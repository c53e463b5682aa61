/*
 * Reads and replaces one small file, named relative to an open directory descriptor. The reader
 * opens first and judges the open descriptor, so the status it checks and the bytes it returns
 * belong to the same file even if the name is replaced meanwhile. The writer fills a fresh
 * temporary file in the same directory and renames it last, so a reader opening the name finds the
 * old file or the new one. Both report trouble only through their return value.
 */
#include "platform/posix/kept_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/descriptor.hpp"
#include "platform/posix/interrupted_calls.hpp"
#include "platform/posix/replacement.hpp"

namespace tarnivello::platform {

std::optional<FileSystem::KeptFile> read_kept_file(int directory, const std::string& name,
                                                   std::size_t most) {
  // O_NONBLOCK: a FIFO planted at the name does not hold the run up.
  Descriptor file(open_at_retrying(directory, name.c_str(),
                                   O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!file) return std::nullopt;
  struct stat info {};
  // Mode 0644 passes and 0620 does not. A negative size is ruled out before the casts to unsigned
  // types here and below.
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      info.st_nlink != 1 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 || info.st_size < 0 ||
      static_cast<std::uint64_t>(info.st_size) > most) {
    return std::nullopt;
  }
  FileSystem::KeptFile kept;
  kept.modified_seconds = info.st_mtim.tv_sec;
  kept.modified_nanoseconds = info.st_mtim.tv_nsec;
  // One byte more than the status said: a file that grew since is torn.
  kept.bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t got = 0;
  while (got < kept.bytes.size()) {
    ssize_t count = retrying([&] {
      return ::pread(file.get(), kept.bytes.data() + got, kept.bytes.size() - got,
                     static_cast<off_t>(got));
    });
    if (count < 0) return std::nullopt;
    if (count == 0) break;
    got += static_cast<std::size_t>(count);
  }
  // With a status size of 5 the buffer holds 6: a file that grew yields 6 bytes and one that
  // shrank fewer than 5, and both are refused.
  if (got != static_cast<std::size_t>(info.st_size)) return std::nullopt;
  kept.bytes.resize(got);
  return kept;
}

namespace {

bool write_all(int descriptor, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t count =
        retrying([&] { return ::write(descriptor, bytes.data() + done, bytes.size() - done); });
    // A short write goes round again with the rest; a count of zero ends the loop, which could
    // otherwise spin for ever.
    if (count <= 0) return false;
    done += static_cast<std::size_t>(count);
  }
  return true;
}

}  // namespace

bool write_kept_file(int directory, const std::string& name, std::span<const std::uint8_t> bytes) {
  // A temporary name of the shape a killed run's leftovers are swept by;
  // O_EXCL|O_NOFOLLOW: nothing planted there is written through.
  const std::string start = std::string(temporary_prefix) + name + "-" +
                            std::to_string(::getpid()) + "-";
  for (int attempt = 1; attempt <= 4; ++attempt) {
    const std::string temporary = start + std::to_string(attempt);
    Descriptor file(open_at_retrying(directory, temporary.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                                     0600));
    if (!file) {
      // Only a name already taken is worth the next number; any other error would meet it too.
      if (errno == EEXIST) continue;
      return false;
    }
    // The order matters: the umask may have narrowed the mode given at creation, and an error
    // reported only by the close must still prevent the rename.
    bool written = ::fchmod(file.get(), 0600) == 0 && write_all(file.get(), bytes) &&
                   file.close() == 0 &&
                   ::renameat(directory, temporary.c_str(), directory, name.c_str()) == 0;
    if (!written) ::unlinkat(directory, temporary.c_str(), 0);
    return written;
  }
  return false;
}

}  // namespace tarnivello::platform
