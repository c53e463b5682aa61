#include "platform/posix/posix_file_system.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <set>

#include "platform/posix/errno_mapping.hpp"
#include "platform/posix/stream_write.hpp"
#include "platform/posix/interrupted_calls.hpp"
#include "platform/posix/kept_file.hpp"
#include "platform/posix/process_settings.hpp"

namespace tarnivello::platform {

namespace {

// The block a disk file is read in: large enough that a system call costs
// little against the copy, small enough to stay in the CPU's cache and,
// with the reader's few bytes more, below the size from which malloc maps
// memory of its own (and unmaps it again when the run ends). Every byte of
// it is resident once a list is read, so it is peak memory too: runs with
// 64 KiB blocks, timed side by side with 124 KiB ones, were as fast
// within the noise (0.96 to 1.04 times), and keep 60 KiB less.
constexpr std::size_t read_ahead_size = 64 * 1024;

int open_retrying(const char* path, int flags) { return open_at_retrying(AT_FDCWD, path, flags); }

// What stands at a name that is no regular file, for a cause.
std::string kind_words(const struct stat& info) {
  if (S_ISFIFO(info.st_mode)) return "a FIFO";
  if (S_ISCHR(info.st_mode)) return "a character device";
  if (S_ISBLK(info.st_mode)) return "a block device";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  return "not a regular file";
}

// A read broken off by a termination signal fails with EINTR; one broken
// off by any other signal goes on.
ssize_t read_retrying(int descriptor, std::uint8_t* buffer, std::size_t size) {
  return retrying_unless_terminated([&] { return ::read(descriptor, buffer, size); });
}

}  // namespace

// Made only when a request smaller than a block comes; readers that ask
// for whole blocks never need it.
struct PosixFileSystem::ReadAhead {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t fill = 0;
  std::size_t position = 0;
};

PosixFileSystem::PosixFileSystem(int lock_wait, Replacements replacements, int stream_wait)
    : stream_wait_(stream_wait),
      directories_(causes_, warnings_, lock_wait),
      writes_(directories_, causes_, replacements == Replacements::unnamed_where_possible) {}

std::string PosixFileSystem::host_path(Handle handle) const {
  auto found = open_files_.find(handle);
  return found == open_files_.end() ? std::string() : found->second.host_path;
}

PosixFileSystem::~PosixFileSystem() {
  for (auto& [handle, file] : open_files_) drop(file);
  open_files_.clear();
  // Commits that nobody settled or undid are the run's last word.
  settle_commits();
}  // the reached directories close with their descriptors

HostError PosixFileSystem::open_for_reading(const std::string& resolved, Handle& handle,
                                            bool* missing) {
  // Opened without waiting for a device or a pipe's other end, and judged
  // by what the descriptor is, so nothing swapped in after a look at the
  // name is read.
  Descriptor descriptor(
      open_retrying(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat info {};
  if (!descriptor) {
    int error_number = errno;
    if (missing && (error_number == ENOENT || error_number == ENOTDIR)) {
      *missing = true;
      return HostError::file_not_found;
    }
    // A socket cannot be opened at all (ENXIO): told for what it is.
    if (error_number == ENXIO && ::stat(resolved.c_str(), &info) == 0 &&
        S_ISSOCK(info.st_mode)) {
      return refused(HostError::not_a_file, resolved, 0, kind_words(info));
    }
    errno = error_number;
    return last_error(resolved);
  }
  if (::fstat(descriptor.get(), &info) != 0) return last_error(resolved);
  if (!S_ISREG(info.st_mode)) {
    descriptor.reset();
    if (S_ISDIR(info.st_mode)) return refused(HostError::access_denied, resolved, EISDIR);
    return refused(HostError::not_a_file, resolved, 0, kind_words(info));
  }
  // A disk file never blocks; its reads are as any other. O_NONBLOCK is the
  // only flag it was opened with that F_SETFL changes.
  ::fcntl(descriptor.get(), F_SETFL, 0);
  OpenFile file;
  file.read_ahead = std::make_unique<ReadAhead>();
  file.identity = FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                               static_cast<std::uint64_t>(info.st_ino),
                               static_cast<std::uint64_t>(info.st_size),
                               static_cast<std::int64_t>(info.st_mtim.tv_sec),
                               static_cast<std::int64_t>(info.st_mtim.tv_nsec),
                               static_cast<std::int64_t>(info.st_ctim.tv_sec),
                               static_cast<std::int64_t>(info.st_ctim.tv_nsec)};
  file.host_path = resolved;
  handle = descriptor.get();
  file.descriptor = std::move(descriptor);
  open_files_[handle] = std::move(file);
  return HostError::none;
}

HostError PosixFileSystem::open(const HostPath& path, OpenMode mode, Handle& handle) {
  std::string resolved;
  if (mode == OpenMode::read) {
    // The path as spelt first: where it names something, the lookup in any
    // letter case would find it by that spelling too. Only where nothing
    // stands at it is each component looked up.
    if (path.drive == 'C') {
      bool missing = false;
      HostError error = open_for_reading(host_path_text(path), handle, &missing);
      if (!missing) return error;
    }
    if (HostError error = resolve_host_path(path, resolved); error != HostError::none) {
      return unresolved(error, path);
    }
    return open_for_reading(resolved, handle);
  }

  OpenedForWriting opened;
  if (HostError error = writes_.open(path, opened); error != HostError::none) return error;
  handle = hold(std::move(opened));
  return HostError::none;
}

HostError PosixFileSystem::create(const HostPath& path, Handle& handle) {
  OpenedForWriting opened;
  if (HostError error = writes_.create(path, opened); error != HostError::none) return error;
  handle = hold(std::move(opened));
  return HostError::none;
}

Handle PosixFileSystem::hold(OpenedForWriting opened) {
  OpenFile file;
  file.host_path = std::move(opened.host_path);
  Handle handle;
  if (opened.replacement) {
    file.kind = Kind::replacement;
    file.directory = opened.directory;
    handle = opened.replacement->descriptor();
    file.replacement = std::move(opened.replacement);
  } else {
    file.kind = Kind::stream;
    handle = opened.stream.get();
    file.descriptor = std::move(opened.stream);
  }
  open_files_[handle] = std::move(file);
  return handle;
}

void PosixFileSystem::drop(OpenFile& file) {
  if (file.kind == Kind::replacement) {
    file.replacement.reset();  // dropped, its temporary name removed
    directories_.release(file.directory);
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
  // Tested at every request, so that a file that never blocks but reads for
  // minutes (a sparse one of a terabyte) cannot keep a signal waiting.
  if (arrived_signal() != 0) return interrupted(found->second.host_path);
  // Only disk files are read, and they never block, so they are read
  // without a wait. A whole block with nothing read ahead goes straight
  // into the caller's buffer; so does any request when there is no memory
  // to read ahead.
  if (ReadAhead* ahead = found->second.read_ahead.get()) {
    if (size < read_ahead_size || ahead->position < ahead->fill) {
      if (!ahead->data) ahead->data.reset(new (std::nothrow) std::uint8_t[read_ahead_size]);
      if (ahead->data) return read_ahead(handle, *ahead, buffer, size, delivered);
    }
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

std::optional<FileIdentity> PosixFileSystem::identity(Handle handle) {
  auto found = open_files_.find(handle);
  if (found == open_files_.end() || !found->second.read_ahead) return std::nullopt;
  return found->second.identity;
}

HostError PosixFileSystem::read_at(Handle handle, std::uint64_t offset, std::uint8_t* buffer,
                                   std::size_t size, std::size_t& delivered) {
  delivered = 0;
  auto found = open_files_.find(handle);
  if (found == open_files_.end() || !found->second.read_ahead) return HostError::io_error;
  if (arrived_signal() != 0) return interrupted(found->second.host_path);
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return refused(HostError::io_error, found->second.host_path, EINVAL);
  }
  ssize_t count = retrying_unless_terminated(
      [&] { return ::pread(handle, buffer, size, static_cast<off_t>(offset)); });
  if (count < 0) {
    return errno == EINTR ? interrupted(found->second.host_path) : last_error(handle);
  }
  delivered = static_cast<std::size_t>(count);
  return HostError::none;
}

HostError PosixFileSystem::seek(Handle handle, std::uint64_t offset) {
  auto found = open_files_.find(handle);
  if (found == open_files_.end() || !found->second.read_ahead) return HostError::io_error;
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return refused(HostError::io_error, found->second.host_path, EINVAL);
  }
  if (::lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0) return last_error(handle);
  ReadAhead& ahead = *found->second.read_ahead;
  ahead.fill = ahead.position = 0;
  return HostError::none;
}

std::optional<FileSystem::KeptFile> PosixFileSystem::read_kept(Handle beside,
                                                               const std::string& name) {
  auto found = open_files_.find(beside);
  if (found == open_files_.end() || found->second.kind != Kind::replacement) return std::nullopt;
  return read_kept_file(directories_.descriptor(found->second.directory), name);
}

void PosixFileSystem::keep_when_settled(Handle beside, const std::string& name,
                                        std::vector<std::uint8_t> bytes) {
  auto found = open_files_.find(beside);
  if (found == open_files_.end() || found->second.kind != Kind::replacement) return;
  keep_open_[beside] = ToKeep{found->second.directory, name, std::move(bytes)};
}

HostError PosixFileSystem::write(Handle handle, const std::uint8_t* data, std::size_t size,
                                 std::size_t& stored) {
  stored = 0;
  auto found = open_files_.find(handle);
  if (found == open_files_.end()) return HostError::io_error;
  const std::string& path = found->second.host_path;
  if (found->second.replacement) found->second.replacement->written();
  WriteOutcome outcome = write_fully(handle, data, size, stored,
                                     found->second.kind == Kind::stream, stream_wait_);
  return write_report(outcome, causes_, path, stream_wait_);
}

HostError PosixFileSystem::sync(Handle handle) {
  auto found = open_files_.find(handle);
  if (found == open_files_.end()) return HostError::io_error;
  if (found->second.kind != Kind::replacement) return HostError::none;
  int error_number = found->second.replacement->sync();
  return error_number == 0 ? HostError::none
                           : storing_failed(error_number, found->second.host_path);
}

HostError PosixFileSystem::commit(Handle handle) {
  writes_.forget_missing();  // a name may stand there now
  auto found = open_files_.find(handle);
  if (found == open_files_.end()) return HostError::io_error;
  if (found->second.kind != Kind::replacement) return close(handle);
  OpenFile file = std::move(found->second);
  open_files_.erase(found);
  std::optional<ToKeep> to_keep;
  if (auto keep = keep_open_.find(handle); keep != keep_open_.end()) {
    to_keep = std::move(keep->second);
    keep_open_.erase(keep);
  }
  Commit commit{file.directory, {}, file.host_path};
  int error_number = file.replacement->commit(commit.file);
  file.replacement.reset();
  if (error_number != 0) {
    directories_.release(file.directory);
    return storing_failed(error_number, file.host_path);
  }
  // The directory stays in use until the commit is settled or undone.
  commits_.push_back(std::move(commit));
  if (to_keep) {
    try {
      keep_committed_.push_back(std::move(*to_keep));
    } catch (const std::bad_alloc&) {
      // A cache: not kept.
    }
  }
  if (!in_set_) settle_commits();
  return HostError::none;
}

void PosixFileSystem::finish_commits() {
  // The new names on the medium too, once for each directory, after the
  // last rename, so the renames of a run follow each other closely.
  std::set<DirectoryId> synced;
  for (const auto& commit : commits_) {
    if (!synced.insert(commit.directory).second) continue;
    if (int error_number = sync_descriptor(directories_.descriptor(commit.directory));
        error_number != 0) {
      warnings_.push_back(directories_.path(commit.directory) + ": the directory could not be synced (" +
                          std::strerror(error_number) +
                          "): the new files are in place but may not yet be on the medium");
    }
  }
  std::vector<Commit> done = std::move(commits_);
  commits_.clear();
  in_set_ = false;
  for (const auto& commit : done) directories_.release(commit.directory);
}

std::vector<CommittedFile> PosixFileSystem::committed_files() const {
  std::vector<CommittedFile> files;
  for (const auto& commit : commits_) files.push_back(commit.file);
  return files;
}

void PosixFileSystem::settle_commits() {
  ::tarnivello::platform::settle_commits(committed_files());
  // The directories are still in use (and locked) by the commits.
  for (const ToKeep& keep : keep_committed_) {
    try {
      write_kept_file(directories_.descriptor(keep.directory), keep.name, keep.bytes);
    } catch (const std::bad_alloc&) {
      // A cache: not kept.
    }
  }
  keep_committed_.clear();
  finish_commits();
}

HostError PosixFileSystem::undo_commits() {
  keep_committed_.clear();
  writes_.forget_missing();
  std::size_t failed = 0;
  int error_number = ::tarnivello::platform::undo_commits(committed_files(), failed);
  std::string failed_path = error_number != 0 ? commits_[failed].host_path : std::string();
  finish_commits();
  if (error_number == 0) return HostError::none;
  return refused(host_error_from_errno(error_number), failed_path, 0,
                 std::string("its old file could not be put back (") + std::strerror(error_number) +
                     "): it holds the new one");
}

std::vector<std::string> PosixFileSystem::take_warnings() { return std::exchange(warnings_, {}); }

HostError PosixFileSystem::close(Handle handle) {
  // Only descriptors opened here are ever closed here.
  auto found = open_files_.find(handle);
  if (found == open_files_.end()) return HostError::io_error;
  OpenFile file = std::move(found->second);
  open_files_.erase(found);
  keep_open_.erase(handle);
  if (file.kind == Kind::replacement) {
    drop(file);
    return HostError::none;
  }
  if (int error_number = file.descriptor.close(); error_number != 0) {
    errno = error_number;
    return last_error(file.host_path);
  }
  return HostError::none;
}

bool PosixFileSystem::is_stream(Handle handle) {
  auto found = open_files_.find(handle);
  return found != open_files_.end() && found->second.kind == Kind::stream;
}


}  // namespace tarnivello::platform
