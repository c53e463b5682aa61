#include "platform/posix/directory_lock.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

#include "platform/posix/interrupted_calls.hpp"
#include "platform/posix/process_settings.hpp"

namespace tarnivello::platform {

namespace {

constexpr int poll_milliseconds = 10;

// Who may write the directory may use its lock file; nobody else may even
// read it (a read lock would block the write lock too).
mode_t lock_mode(const struct stat& directory) {
  mode_t mode = 0600;
  if (directory.st_mode & S_IWGRP) mode |= 0060;
  if (directory.st_mode & S_IWOTH) mode |= 0006;
  return mode;
}

int lock_whole(int descriptor) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;
  whole.l_pid = 0;  // as open-file-description locks need
  int result = retrying([&] { return ::fcntl(descriptor, F_OFD_SETLK, &whole); });
  return result == 0 ? 0 : errno;
}

// What was opened (file, its status), not followed, as the lock of the
// directory (place): no other name of another file, and nothing planted
// by someone else. Why it is no lock; nothing when it is one.
std::string refusal_of(int descriptor, const struct stat& place, uid_t user, struct stat& file) {
  if (::fstat(descriptor, &file) != 0) return std::strerror(errno);
  if (!S_ISREG(file.st_mode)) return "not a regular file";
  if (file.st_nlink > 1) {
    return "it has another link (" + std::to_string(file.st_nlink) +
           " names for one file), so it may be another file's name";
  }
  if (file.st_nlink == 0) return "it was removed as it was opened";
  if (file.st_uid != place.st_uid && file.st_uid != user) {
    return "a file of another user's, not of the directory's owner or of this user";
  }
  return {};
}

// A lock file of the user's own (file), as those who may write the
// directory (place) would have made it.
void hand_over(int descriptor, const struct stat& file, const struct stat& place, uid_t user) {
  // Made by root for a directory of another user's: that user's, as if
  // they had made it; then only those who may write the directory.
  if (user == 0 && (place.st_uid != 0 || file.st_gid != place.st_gid)) {
    if (::fchown(descriptor, place.st_uid, place.st_gid) != 0) {
      // Root's own lock file then, which the directory's owner is told of.
    }
  } else if ((place.st_mode & S_IWGRP) && file.st_gid != place.st_gid) {
    if (::fchown(descriptor, static_cast<uid_t>(-1), place.st_gid) != 0) {
      // Not a group of this user's: the group keeps what it had.
    }
  }
  if ((file.st_mode & 07777) != lock_mode(place) && ::fchmod(descriptor, lock_mode(place)) != 0) {
    // The mode it was made with stays.
  }
}

}  // namespace

DirectoryLock::Outcome DirectoryLock::take(int directory, const struct stat& place, uid_t user,
                                           int wait_milliseconds) {
  release();
  why_.clear();
  error_number_ = 0;
  Descriptor opened(
      open_at_retrying(directory, file_name,
                       O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                       lock_mode(place)));
  const int descriptor = opened.get();
  if (!opened) {
    error_number_ = errno;
    if ((errno == EACCES || errno == EPERM || errno == EROFS) &&
        ::faccessat(directory, ".", W_OK, AT_EACCESS) != 0) {
      error_number_ = errno;
      why_ = std::strerror(errno);
      return Outcome::refused;
    }
    why_ = std::string(file_name) + ": " +
           (errno == ELOOP ? "a symbolic link stands at its name" : std::strerror(errno));
    return Outcome::unavailable;
  }
  struct stat file {};
  if (std::string refused = refusal_of(descriptor, place, user, file); !refused.empty()) {
    why_ = std::string(file_name) + ": " + refused;
    return Outcome::unavailable;
  }
  if (file.st_uid == user) hand_over(descriptor, file, place, user);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_milliseconds);
  for (;;) {
    if (arrived_signal() != 0) return Outcome::interrupted;
    int error_number = lock_whole(descriptor);
    if (error_number == 0) {
      descriptor_ = std::move(opened);
      return Outcome::held;
    }
    if (error_number != EAGAIN && error_number != EACCES) {
      // A file system or kernel without such locks.
      error_number_ = error_number;
      why_ = std::string(file_name) + ": " + std::strerror(error_number);
      return Outcome::unavailable;
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline -
                                                             std::chrono::steady_clock::now());
    if (left.count() <= 0) return Outcome::busy;
    int pause = static_cast<int>(std::min<long>(poll_milliseconds, left.count()));
    if (wait_for(-1, 0, pause) == Readiness::signalled) return Outcome::interrupted;
  }
}

}  // namespace tarnivello::platform
