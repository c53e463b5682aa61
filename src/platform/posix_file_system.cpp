#include "platform/posix_file_system.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

namespace tarnivello::platform {

namespace {

// The block a disk file is read in: large enough that a system call costs
// little against the copy, small enough to stay in the CPU's cache and,
// with the reader's few bytes more, below the size from which malloc maps
// memory of its own (and unmaps it again when the run ends).
constexpr std::size_t read_ahead_size = 124 * 1024;
constexpr auto lock_poll_interval = std::chrono::milliseconds(10);

char folded(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(const std::string& a, const char* b) {
  std::size_t length = std::strlen(b);
  if (a.size() != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (folded(a[i]) != folded(b[i])) return false;
  }
  return true;
}

std::string joined(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

// The entry of the directory whose name matches in any letter case; the
// lowest in byte order when there are several, so the choice never varies.
std::optional<std::string> entry_ignoring_case(const std::string& directory,
                                               const std::string& name) {
  DIR* listing = ::opendir(directory.c_str());
  if (!listing) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(listing)) {
    if (same_ignoring_case(name, entry->d_name) && (!best || *best > entry->d_name)) {
      best = entry->d_name;
    }
  }
  ::closedir(listing);
  return best;
}

HostError last_error() { return host_error_from_errno(errno); }

int open_retrying(const char* path, int flags, mode_t permissions = 0) {
  int descriptor;
  do {
    descriptor = ::open(path, flags, permissions);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

ssize_t read_retrying(int descriptor, std::uint8_t* buffer, std::size_t size) {
  ssize_t count;
  do {
    count = ::read(descriptor, buffer, size);
  } while (count < 0 && errno == EINTR);
  return count;
}

}  // namespace

// Made only when a request smaller than a block comes; readers that ask
// for whole blocks never need it.
struct PosixFileSystem::ReadAhead {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t fill = 0;
  std::size_t position = 0;
};

PosixFileSystem::PosixFileSystem(int lock_wait) : lock_wait_(lock_wait) {}

PosixFileSystem::~PosixFileSystem() {
  for (const auto& [handle, file] : open_files_) ::close(handle);
}

std::optional<std::vector<std::string>> PosixFileSystem::current_directory(char drive) {
  if (drive != 'C') return std::nullopt;
  std::vector<char> buffer(256);
  while (!::getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  std::vector<std::string> components;
  std::string component;
  for (const char* c = buffer.data(); *c; ++c) {
    if (*c == '/') {
      if (!component.empty()) components.push_back(component);
      component.clear();
    } else {
      component += *c;
    }
  }
  if (!component.empty()) components.push_back(component);
  return components;
}

namespace {

// One component of the walk: `current` becomes the path of `name` within
// it, spelt as found there, and reports whether it is missing or a file
// where a directory is wanted. `exact_reason` is what a stat of the exact
// spelling gave, when the caller already knows (0: it was found).
HostError walk_into(std::string& current, const std::string& name, bool last,
                    std::optional<int> exact_reason = std::nullopt) {
  std::string candidate = joined(current, name);
  struct stat info {};
  int reason = 0;
  if (exact_reason) {
    reason = *exact_reason;
  } else if (::stat(candidate.c_str(), &info) != 0) {
    reason = errno;
  }
  bool found = reason == 0;
  if (!found && reason == ENOENT) {
    if (auto match = entry_ignoring_case(current, name)) {
      candidate = joined(current, *match);
      found = ::stat(candidate.c_str(), &info) == 0;
      reason = found ? 0 : errno;
    }
  }
  if (!last) {
    if (found && !S_ISDIR(info.st_mode)) return HostError::path_not_found;
    if (!found && (reason == ENOENT || reason == ENOTDIR)) return HostError::path_not_found;
    // Other reasons (a directory that may not be searched) are left to
    // the open, which reports them.
  }
  current = std::move(candidate);
  return HostError::none;
}

}  // namespace

HostError resolve_host_path(const HostPath& path, std::string& resolved) {
  if (path.drive != 'C') return HostError::no_such_unit;
  std::vector<const std::string*> parts;
  for (const auto& component : path.components) {
    if (!component.empty()) parts.push_back(&component);  // doubled separators
  }
  // The whole path as spelt, in one call: when it names something, the walk
  // would find every component by that spelling. When only its last
  // component is missing, the walk would find the directory as spelt and
  // look for that component alone.
  if (!parts.empty()) {
    std::string directory = "/";
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) directory = joined(directory, *parts[i]);
    std::string whole = joined(directory, *parts.back());
    struct stat info {};
    if (::stat(whole.c_str(), &info) == 0) {
      resolved = std::move(whole);
      return HostError::none;
    }
    if (errno == ENOENT &&
        (parts.size() == 1 || (::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))) {
      walk_into(directory, *parts.back(), true, ENOENT);
      resolved = std::move(directory);
      return HostError::none;
    }
  }
  std::string current = "/";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    HostError error = walk_into(current, *parts[i], i + 1 == parts.size());
    if (error != HostError::none) return error;
  }
  resolved = std::move(current);
  return HostError::none;
}

HostError PosixFileSystem::wait_for_lock(int descriptor, OpenMode mode) const {
  int operation = (mode == OpenMode::write ? LOCK_EX : LOCK_SH) | LOCK_NB;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lock_wait_);
  for (;;) {
    if (::flock(descriptor, operation) == 0) return HostError::none;
    if (errno == EINTR) continue;
    // A file system without locks: go on unlocked.
    if (errno != EWOULDBLOCK) return HostError::none;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return HostError::sharing_violation;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(lock_poll_interval, deadline - now));
  }
}

HostError PosixFileSystem::finish_open(int descriptor, OpenMode mode, Handle& handle) {
  // Opened without waiting for a device or a pipe's other end; from here
  // on transfers wait as usual.
  int flags = ::fcntl(descriptor, F_GETFL);
  if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) {
    HostError error = last_error();
    ::close(descriptor);
    return error;
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(descriptor);
    return HostError::access_denied;
  }
  OpenFile file;
  if (S_ISREG(info.st_mode)) {
    HostError error = wait_for_lock(descriptor, mode);
    if (error != HostError::none) {
      ::close(descriptor);
      return error;
    }
    if (mode == OpenMode::read) file.read_ahead = std::make_unique<ReadAhead>();
  }
  open_files_[descriptor] = std::move(file);
  handle = descriptor;
  return HostError::none;
}

HostError PosixFileSystem::open(const HostPath& path, OpenMode mode, Handle& handle) {
  std::string resolved;
  if (HostError error = resolve_host_path(path, resolved); error != HostError::none) return error;
  int access = mode == OpenMode::write ? O_WRONLY : O_RDONLY;
  int descriptor = open_retrying(resolved.c_str(), access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) return last_error();
  return finish_open(descriptor, mode, handle);
}

HostError PosixFileSystem::create(const HostPath& path, Handle& handle) {
  std::string resolved;
  if (HostError error = resolve_host_path(path, resolved); error != HostError::none) return error;
  int descriptor = open_retrying(resolved.c_str(),
                                 O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                                 0666);
  if (descriptor < 0) {
    if (errno == ENOSPC || errno == EDQUOT) return HostError::no_directory_entry;
    // Another process created it just now: open that file instead.
    if (errno == EEXIST) return open(path, OpenMode::write, handle);
    return last_error();
  }
  return finish_open(descriptor, OpenMode::write, handle);
}

HostError PosixFileSystem::truncate(Handle handle) {
  if (!open_files_.count(handle)) return HostError::io_error;
  off_t position = ::lseek(handle, 0, SEEK_CUR);
  if (position < 0) return last_error();
  int result;
  do {
    result = ::ftruncate(handle, position);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? HostError::none : last_error();
}

HostError PosixFileSystem::read_ahead(int descriptor, ReadAhead& ahead, std::uint8_t* buffer,
                                      std::size_t size, std::size_t& delivered) {
  // Fills the request as far as the file goes, as one direct read would.
  while (delivered < size) {
    if (ahead.position == ahead.fill) {
      ssize_t count = read_retrying(descriptor, ahead.data.get(), read_ahead_size);
      if (count < 0) return delivered > 0 ? HostError::none : last_error();
      if (count == 0) break;
      ahead.fill = static_cast<std::size_t>(count);
      ahead.position = 0;
    }
    std::size_t part = std::min(size - delivered, ahead.fill - ahead.position);
    std::memcpy(buffer + delivered, ahead.data.get() + ahead.position, part);
    ahead.position += part;
    delivered += part;
  }
  return HostError::none;
}

HostError PosixFileSystem::read(Handle handle, std::uint8_t* buffer, std::size_t size,
                                std::size_t& delivered) {
  delivered = 0;
  auto found = open_files_.find(handle);
  if (found == open_files_.end()) return HostError::io_error;
  ReadAhead* ahead = found->second.read_ahead.get();
  // A whole block with nothing read ahead goes straight into the caller's
  // buffer; so does any request when there is no memory to read ahead.
  if (ahead && (size < read_ahead_size || ahead->position < ahead->fill)) {
    if (!ahead->data) ahead->data.reset(new (std::nothrow) std::uint8_t[read_ahead_size]);
    if (ahead->data) return read_ahead(handle, *ahead, buffer, size, delivered);
  }
  ssize_t count = read_retrying(handle, buffer, size);
  if (count < 0) return last_error();
  delivered = static_cast<std::size_t>(count);
  return HostError::none;
}

std::size_t PosixFileSystem::read_block_size(Handle handle) {
  auto found = open_files_.find(handle);
  return found != open_files_.end() && found->second.read_ahead ? read_ahead_size : 512;
}

HostError PosixFileSystem::write(Handle handle, const std::uint8_t* data, std::size_t size,
                                 std::size_t& stored) {
  stored = 0;
  if (!open_files_.count(handle)) return HostError::io_error;
  while (stored < size) {
    ssize_t count = ::write(handle, data + stored, size - stored);
    if (count < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return HostError::disk_full;
      return last_error();
    }
    if (count == 0) return HostError::disk_full;
    stored += static_cast<std::size_t>(count);
  }
  return HostError::none;
}

HostError PosixFileSystem::close(Handle handle) {
  // Only descriptors opened here are ever closed here.
  if (open_files_.erase(handle) == 0) return HostError::io_error;
  // The descriptor is gone even when close reports EINTR; closing it
  // again could close another file. The lock goes with it.
  if (::close(handle) != 0 && errno != EINTR) return last_error();
  return HostError::none;
}

bool PosixFileSystem::is_character_device(Handle handle) {
  struct stat info {};
  if (::fstat(handle, &info) != 0) return false;
  return S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}

HostError PosixFileSystem::set_raw(Handle) { return HostError::none; }

}  // namespace tarnivello::platform
