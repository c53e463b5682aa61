#include "platform/posix/posix_file_system.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <tuple>

#include "platform/posix/errno_mapping.hpp"
#include "platform/posix/process_settings.hpp"

namespace tarnivello::platform {

namespace {

// The block a disk file is read in: large enough that a system call costs
// little against the copy, small enough to stay in the CPU's cache and,
// with the reader's few bytes more, below the size from which malloc maps
// memory of its own (and unmaps it again when the run ends).
constexpr std::size_t read_ahead_size = 124 * 1024;
constexpr int lock_poll_milliseconds = 10;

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

// A path that did not resolve, as given, for messages about it.
std::string path_as_given(const HostPath& path) {
  std::string text;
  for (const auto& component : path.components) {
    if (!component.empty()) text += "/" + component;
  }
  return text.empty() ? "/" : text;
}

// What the host says about the directory of a path that did not resolve:
// errno for it, or ENOTDIR when it is not a directory.
int directory_error(const std::string& path) {
  std::string directory = path.substr(0, std::max<std::size_t>(path.rfind('/'), 1));
  struct stat info {};
  if (::stat(directory.c_str(), &info) != 0) return errno;
  return S_ISDIR(info.st_mode) ? ENOENT : ENOTDIR;
}

// Our own words for a request that a termination signal broke off.
constexpr char broken_off[] = "broken off by a termination signal";

int open_at_retrying(int directory, const char* name, int flags, mode_t permissions = 0) {
  int descriptor;
  do {
    descriptor = ::openat(directory, name, flags, permissions);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

int open_retrying(const char* path, int flags) { return open_at_retrying(AT_FDCWD, path, flags); }

// Character devices, pipes and sockets: streams, read and written as they
// come rather than as files.
bool stream_kind(const struct stat& info) {
  return S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}

// A read broken off by a termination signal fails with EINTR; one broken
// off by any other signal goes on.
ssize_t read_retrying(int descriptor, std::uint8_t* buffer, std::size_t size) {
  ssize_t count;
  do {
    count = ::read(descriptor, buffer, size);
  } while (count < 0 && errno == EINTR && arrived_signal() == 0);
  return count;
}

// Waits until a stream has bytes to read or room to write, or a
// termination signal comes; false for the signal.
bool wait_for_stream(int descriptor, short events) {
  return wait_for(descriptor, events, -1) != Readiness::signalled;
}

// Stores a file's data on the medium; 0, or errno. A file system that
// keeps nothing to store (EINVAL) has nothing to report.
int sync_file(int descriptor) {
  int result;
  do {
    result = ::fsync(descriptor);
  } while (result != 0 && errno == EINTR);
  return result == 0 || errno == EINVAL ? 0 : errno;
}

// What the host's want of room means for the data of a file, and for a
// new name in a directory.
bool out_of_room(int error_number) { return error_number == ENOSPC || error_number == EDQUOT; }

// The directory part and the last component of a resolved path.
std::pair<std::string, std::string> split_last(const std::string& resolved) {
  std::size_t slash = resolved.rfind('/');
  if (slash == std::string::npos) return {"/", resolved};
  return {slash == 0 ? "/" : resolved.substr(0, slash), resolved.substr(slash + 1)};
}

// A directory opened for the *at calls, its lock and a sync; one that may
// be searched but not read can still take replacements, without a lock.
int open_directory(const std::string& path) {
  int descriptor = open_retrying(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0 && errno == EACCES) {
    descriptor = open_retrying(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  return descriptor;
}

// Removes every temporary name in the directory: left by runs that died
// before their commit, since a live run holds the lock while it has one.
void remove_leftovers(int directory) {
  int listing_descriptor = open_at_retrying(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_descriptor < 0) return;
  DIR* listing = ::fdopendir(listing_descriptor);
  if (!listing) {
    ::close(listing_descriptor);
    return;
  }
  constexpr std::size_t prefix_length = sizeof PosixFileSystem::temporary_prefix - 1;
  std::vector<std::string> leftovers;
  while (const dirent* entry = ::readdir(listing)) {
    if (std::strncmp(entry->d_name, PosixFileSystem::temporary_prefix, prefix_length) == 0) {
      leftovers.emplace_back(entry->d_name);
    }
  }
  ::closedir(listing);
  for (const auto& name : leftovers) ::unlinkat(directory, name.c_str(), 0);
}

// Whether an unnamed file can be given a name: through /proc, which needs
// no privilege.
bool linkable(int descriptor) {
  struct stat file {}, through_proc {};
  std::string path = "/proc/self/fd/" + std::to_string(descriptor);
  return ::fstat(descriptor, &file) == 0 && ::stat(path.c_str(), &through_proc) == 0 &&
         file.st_dev == through_proc.st_dev && file.st_ino == through_proc.st_ino;
}

// The replacement of a file keeps who may read it: its owner and group
// where the process may set them, then its permission bits.
void keep_owner_and_mode(int descriptor, const struct stat& old) {
  struct stat made {};
  if (::fstat(descriptor, &made) != 0) return;
  if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
    if (::fchown(descriptor, old.st_uid, old.st_gid) != 0 && made.st_gid != old.st_gid) {
      if (::fchown(descriptor, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Neither may be set: the replacement is the process's own.
      }
    }
  }
  if (::fchmod(descriptor, old.st_mode & 0777) != 0) {
    // The permissions of a new file stay.
  }
}

}  // namespace

// Made only when a request smaller than a block comes; readers that ask
// for whole blocks never need it.
struct PosixFileSystem::ReadAhead {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t fill = 0;
  std::size_t position = 0;
};

PosixFileSystem::PosixFileSystem(int lock_wait, Replacements replacements)
    : lock_wait_(lock_wait), replacements_(replacements) {}

HostError PosixFileSystem::refused(HostError error, const std::string& path, int error_number,
                                   std::string own_words) {
  cause_.path = path;
  cause_.reason = error_number != 0 ? std::strerror(error_number) : std::move(own_words);
  return error;
}

HostError PosixFileSystem::last_error(const std::string& path) {
  int error_number = errno;
  HostError error = refused(host_error_from_errno(error_number), path, error_number);
  errno = error_number;  // for the caller's own tests of it
  return error;
}

HostError PosixFileSystem::last_error(Handle handle) { return last_error(host_path(handle)); }

HostError PosixFileSystem::interrupted(const std::string& path) {
  return refused(HostError::interrupted, path, 0, broken_off);
}

HostError PosixFileSystem::unresolved(HostError error, const HostPath& path) {
  if (error == HostError::no_such_unit) {
    return refused(error, "", 0,
                   std::string("no drive ") + path.drive + ": here (C: is the root directory)");
  }
  std::string given = path_as_given(path);
  return refused(error, given, error == HostError::path_not_found ? directory_error(given) : 0);
}

std::string PosixFileSystem::host_path(Handle handle) const {
  auto found = open_files_.find(handle);
  return found == open_files_.end() ? std::string() : found->second.host_path;
}

PosixFileSystem::~PosixFileSystem() {
  for (auto& [handle, file] : open_files_) drop(handle, file);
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

HostError PosixFileSystem::wait_for_lock(int descriptor, bool& locked) const {
  locked = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lock_wait_);
  for (;;) {
    if (arrived_signal() != 0) return HostError::interrupted;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
      locked = true;
      return HostError::none;
    }
    if (errno == EINTR) continue;
    // A file system without locks: go on unlocked.
    if (errno != EWOULDBLOCK) return HostError::none;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline -
                                                             std::chrono::steady_clock::now());
    if (left.count() <= 0) return HostError::sharing_violation;
    int pause = static_cast<int>(std::min<long>(lock_poll_milliseconds, left.count()));
    if (wait_for(-1, 0, pause) == Readiness::signalled) return HostError::interrupted;
  }
}

HostError PosixFileSystem::use_directory(int descriptor, const std::string& host_path,
                                         DirectoryId& id) {
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) {
    HostError error = last_error(host_path);
    ::close(descriptor);
    return error;
  }
  id = DirectoryId{info.st_dev, info.st_ino};
  if (auto held = directories_.find(id); held != directories_.end()) {
    ::close(descriptor);
    ++held->second.users;
    return HostError::none;
  }
  bool locked = false;
  if (HostError error = wait_for_lock(descriptor, locked); error != HostError::none) {
    ::close(descriptor);
    if (error == HostError::interrupted) return interrupted(host_path);
    std::string wait = lock_wait_ % 1000 == 0 ? std::to_string(lock_wait_ / 1000) + " s"
                                               : std::to_string(lock_wait_) + " ms";
    return refused(error, host_path, 0,
                   "its directory is still locked by another process after " + wait);
  }
  if (locked) remove_leftovers(descriptor);
  directories_[id] = Directory{descriptor, 1};
  return HostError::none;
}

void PosixFileSystem::release_directory(const DirectoryId& id) {
  auto held = directories_.find(id);
  if (held == directories_.end() || --held->second.users > 0) return;
  // The new names on the medium too, once for all the replacements, so the
  // renames of a run follow each other closely. They are in place whatever
  // the sync says, so that says nothing more.
  if (held->second.renamed) ::fsync(held->second.descriptor);
  ::close(held->second.descriptor);  // the lock goes with it
  directories_.erase(held);
}

std::string PosixFileSystem::temporary_name(const std::string& name) {
  return std::string(temporary_prefix) + name + "-" + std::to_string(::getpid()) + "-" +
         std::to_string(++temporary_count_);
}

HostError PosixFileSystem::start_replacement(const DirectoryId& id, const std::string& name,
                                             const std::string& host_path, Handle& handle) {
  int directory = directories_.at(id).descriptor;
  OpenFile file;
  file.kind = Kind::replacement;
  file.directory = id;
  file.name = name;
  file.host_path = host_path;
  int descriptor = -1;
  if (replacements_ == Replacements::unnamed_where_possible) {
    descriptor = open_at_retrying(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (descriptor >= 0 && !linkable(descriptor)) {
      ::close(descriptor);
      descriptor = -1;
    }
  }
  while (descriptor < 0) {
    // No unnamed files here: a named one, which only this run may remove
    // until it lets go of the lock.
    file.temporary = temporary_name(name);
    descriptor = open_at_retrying(directory, file.temporary.c_str(),
                                  O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0 && errno != EEXIST) {
      // Told of the name it stands for: the temporary one means nothing
      // to whoever reads the message.
      HostError error = out_of_room(errno)
                            ? refused(HostError::no_directory_entry, host_path, errno)
                            : last_error(host_path);
      release_directory(id);
      return error;
    }
  }
  // What stands at the name now, after any wait for the lock.
  struct stat old {};
  if (::fstatat(directory, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)) {
    keep_owner_and_mode(descriptor, old);
  }
  open_files_[descriptor] = std::move(file);
  handle = descriptor;
  return HostError::none;
}

HostError PosixFileSystem::open_for_reading(const std::string& resolved, Handle& handle) {
  int descriptor =
      open_retrying(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) return last_error(resolved);
  // Opened without waiting for a device or a pipe's other end; from here
  // on transfers wait as usual.
  int flags = ::fcntl(descriptor, F_GETFL);
  if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) {
    HostError error = last_error(resolved);
    ::close(descriptor);
    return error;
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(descriptor);
    return refused(HostError::access_denied, resolved, EISDIR);
  }
  OpenFile file;
  if (S_ISREG(info.st_mode)) file.read_ahead = std::make_unique<ReadAhead>();
  file.stream = stream_kind(info);
  file.host_path = resolved;
  open_files_[descriptor] = std::move(file);
  handle = descriptor;
  return HostError::none;
}

HostError PosixFileSystem::open_directory_of(const std::string& resolved, int& directory,
                                             std::string& name) {
  std::string parent;
  std::tie(parent, name) = split_last(resolved);
  if (name.empty()) return refused(HostError::access_denied, resolved, EISDIR);  // the root
  directory = open_directory(parent);
  if (directory >= 0) return HostError::none;
  int error_number = errno;
  return refused(error_number == ENOENT ? HostError::path_not_found
                                        : host_error_from_errno(error_number),
                 resolved, error_number);
}

HostError PosixFileSystem::open(const HostPath& path, OpenMode mode, Handle& handle) {
  std::string resolved;
  if (HostError error = resolve_host_path(path, resolved); error != HostError::none) {
    return unresolved(error, path);
  }
  if (mode == OpenMode::read) return open_for_reading(resolved, handle);

  int directory = -1;
  std::string name;
  if (HostError error = open_directory_of(resolved, directory, name); error != HostError::none) {
    return error;
  }
  // What stands at the name, never followed: a file is opened for writing
  // as a test of the access its replacement needs, and closed again; a
  // stream is written directly; a link (ELOOP) is replaced.
  int descriptor = open_at_retrying(directory, name.c_str(),
                                    O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  int reason = errno;
  struct stat info {};
  if (descriptor >= 0 && ::fstat(descriptor, &info) != 0) {
    reason = errno;
    ::close(descriptor);
    descriptor = -1;
  }
  if (descriptor < 0 && reason != ELOOP) {
    ::close(directory);
    return refused(host_error_from_errno(reason), resolved, reason);
  }
  if (descriptor >= 0 && !S_ISREG(info.st_mode)) {
    ::close(directory);
    int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    OpenFile file;
    file.kind = Kind::direct;
    file.stream = stream_kind(info);
    file.host_path = resolved;
    open_files_[descriptor] = std::move(file);
    handle = descriptor;
    return HostError::none;
  }
  if (descriptor >= 0) ::close(descriptor);
  return replace(directory, name, resolved, false, handle);
}

HostError PosixFileSystem::create(const HostPath& path, Handle& handle) {
  std::string resolved;
  if (HostError error = resolve_host_path(path, resolved); error != HostError::none) {
    return unresolved(error, path);
  }
  int directory = -1;
  std::string name;
  if (HostError error = open_directory_of(resolved, directory, name); error != HostError::none) {
    return error;
  }
  return replace(directory, name, resolved, true, handle);
}

HostError PosixFileSystem::replace(int directory, const std::string& name,
                                   const std::string& host_path, bool fresh, Handle& handle) {
  DirectoryId id;
  if (HostError error = use_directory(directory, host_path, id); error != HostError::none) {
    return error;
  }
  HostError error = start_replacement(id, name, host_path, handle);
  if (error == HostError::none) open_files_.at(handle).fresh = fresh;
  return error;
}

HostError PosixFileSystem::link_unnamed(int descriptor, int directory, OpenFile& file,
                                        bool& placed) {
  std::string through_proc = "/proc/self/fd/" + std::to_string(descriptor);
  auto link_failed = [&] {
    return out_of_room(errno) ? refused(HostError::disk_full, file.host_path, errno)
                              : last_error(file.host_path);
  };
  if (file.fresh) {
    // Nothing to replace: the name itself, with nothing ever seen before.
    if (::linkat(AT_FDCWD, through_proc.c_str(), directory, file.name.c_str(),
                 AT_SYMLINK_FOLLOW) == 0) {
      placed = true;
      return HostError::none;
    }
    // Something stands there by now: it is replaced like any other file.
    if (errno != EEXIST) return link_failed();
  }
  for (;;) {
    file.temporary = temporary_name(file.name);
    if (::linkat(AT_FDCWD, through_proc.c_str(), directory, file.temporary.c_str(),
                 AT_SYMLINK_FOLLOW) == 0) {
      return HostError::none;
    }
    if (errno == EEXIST) continue;
    HostError error = link_failed();
    file.temporary.clear();
    return error;
  }
}

void PosixFileSystem::drop(Handle handle, OpenFile& file) {
  ::close(handle);
  if (file.kind == Kind::replacement) {
    if (!file.temporary.empty()) {
      ::unlinkat(directories_.at(file.directory).descriptor, file.temporary.c_str(), 0);
    }
    release_directory(file.directory);
  }
}

HostError PosixFileSystem::read_ahead(int descriptor, ReadAhead& ahead, std::uint8_t* buffer,
                                      std::size_t size, std::size_t& delivered) {
  // Fills the request as far as the file goes, as one direct read would.
  while (delivered < size) {
    if (ahead.position == ahead.fill) {
      ssize_t count = read_retrying(descriptor, ahead.data.get(), read_ahead_size);
      if (count < 0) {
        if (delivered > 0) return HostError::none;
        return errno == EINTR ? interrupted(host_path(descriptor)) : last_error(descriptor);
      }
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
  // Tested at every request, so that a device that never blocks and never
  // ends (/dev/zero) cannot keep a signal waiting.
  if (arrived_signal() != 0) return interrupted(found->second.host_path);
  // A disk file never blocks, so it is read without a wait. A whole block
  // with nothing read ahead goes straight into the caller's buffer; so does
  // any request when there is no memory to read ahead.
  if (ReadAhead* ahead = found->second.read_ahead.get()) {
    if (size < read_ahead_size || ahead->position < ahead->fill) {
      if (!ahead->data) ahead->data.reset(new (std::nothrow) std::uint8_t[read_ahead_size]);
      if (ahead->data) return read_ahead(handle, *ahead, buffer, size, delivered);
    }
  } else if (!wait_for_stream(handle, POLLIN)) {
    return interrupted(found->second.host_path);
  }
  ssize_t count = read_retrying(handle, buffer, size);
  if (count < 0) {
    return errno == EINTR ? interrupted(found->second.host_path) : last_error(handle);
  }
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
  auto found = open_files_.find(handle);
  if (found == open_files_.end()) return HostError::io_error;
  const std::string& path = found->second.host_path;
  bool stream = found->second.kind == Kind::direct;
  found->second.synced = false;
  while (stored < size) {
    if (arrived_signal() != 0) return interrupted(path);
    if (stream && !wait_for_stream(handle, POLLOUT)) return interrupted(path);
    ssize_t count = ::write(handle, data + stored, size - stored);
    if (count < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      if (out_of_room(errno) || errno == EFBIG) {
        return refused(HostError::disk_full, path, errno);
      }
      return last_error(path);
    }
    if (count == 0) return refused(HostError::disk_full, path, 0, "no room for the data");
    stored += static_cast<std::size_t>(count);
  }
  return HostError::none;
}

HostError PosixFileSystem::synced(int descriptor, const std::string& path) {
  int error_number = sync_file(descriptor);
  if (error_number == 0) return HostError::none;
  if (out_of_room(error_number)) return refused(HostError::disk_full, path, error_number);
  return refused(host_error_from_errno(error_number), path, error_number);
}

HostError PosixFileSystem::sync(Handle handle) {
  auto found = open_files_.find(handle);
  if (found == open_files_.end()) return HostError::io_error;
  if (found->second.kind != Kind::replacement) return HostError::none;
  HostError error = synced(handle, found->second.host_path);
  found->second.synced = error == HostError::none;
  return error;
}

HostError PosixFileSystem::commit(Handle handle) {
  auto found = open_files_.find(handle);
  if (found == open_files_.end()) return HostError::io_error;
  if (found->second.kind != Kind::replacement) return close(handle);
  OpenFile file = std::move(found->second);
  open_files_.erase(found);
  int directory = directories_.at(file.directory).descriptor;

  // Data first, then the name: after a crash the name holds the old file
  // or the whole new one. A replacement synced since its last write (as
  // the channels sync every file before they commit the first) is not
  // synced again.
  HostError error = file.synced ? HostError::none : synced(handle, file.host_path);
  bool placed = false;
  if (error == HostError::none && file.temporary.empty()) {
    error = link_unnamed(handle, directory, file, placed);
  }
  if (error == HostError::none && !placed) {
    if (::renameat(directory, file.temporary.c_str(), directory, file.name.c_str()) == 0) {
      file.temporary.clear();
    } else {
      error = last_error(file.host_path);
    }
  }
  if (error == HostError::none) directories_.at(file.directory).renamed = true;
  drop(handle, file);
  return error;
}

HostError PosixFileSystem::close(Handle handle) {
  // Only descriptors opened here are ever closed here.
  auto found = open_files_.find(handle);
  if (found == open_files_.end()) return HostError::io_error;
  OpenFile file = std::move(found->second);
  open_files_.erase(found);
  if (file.kind == Kind::replacement) {
    drop(handle, file);
    return HostError::none;
  }
  // The descriptor is gone even when close reports EINTR; closing it
  // again could close another file.
  if (::close(handle) != 0 && errno != EINTR) return last_error(file.host_path);
  return HostError::none;
}

bool PosixFileSystem::is_stream(Handle handle) {
  auto found = open_files_.find(handle);
  return found != open_files_.end() && found->second.stream;
}

DirectoryState PosixFileSystem::directory_state(const HostPath& directory) {
  std::string resolved;
  if (resolve_host_path(directory, resolved) != HostError::none) return DirectoryState::missing;
  struct stat info {};
  if (::stat(resolved.c_str(), &info) != 0) return DirectoryState::missing;
  if (!S_ISDIR(info.st_mode)) return DirectoryState::not_a_directory;
  // Replacing a screen adds a name there and renames it over the old one.
  if (::access(resolved.c_str(), W_OK | X_OK) != 0) return DirectoryState::not_writable;
  return DirectoryState::usable;
}

}  // namespace tarnivello::platform
