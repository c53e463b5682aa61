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

}  // namespace

DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      why_(std::move(other.why_)),
      error_number_(other.error_number_) {}

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
  if (this != &other) {
    release();
    descriptor_ = std::exchange(other.descriptor_, -1);
    why_ = std::move(other.why_);
    error_number_ = other.error_number_;
  }
  return *this;
}

void DirectoryLock::release() {
  if (descriptor_ >= 0) ::close(descriptor_);  // the lock goes with its description
  descriptor_ = -1;
}

DirectoryLock::Outcome DirectoryLock::take(int directory, const struct stat& place, uid_t user,
                                           int wait_milliseconds) {
  release();
  why_.clear();
  error_number_ = 0;
  int descriptor =
      open_at_retrying(directory, file_name,
                       O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                       lock_mode(place));
  if (descriptor < 0) {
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
  // What was opened, not followed: no other name of another file, and
  // nothing planted by someone else.
  struct stat file {};
  std::string refused;
  if (::fstat(descriptor, &file) != 0) {
    refused = std::strerror(errno);
  } else if (!S_ISREG(file.st_mode)) {
    refused = "not a regular file";
  } else if (file.st_nlink > 1) {
    refused = "it has another link (" + std::to_string(file.st_nlink) +
              " names for one file), so it may be another file's name";
  } else if (file.st_nlink == 0) {
    refused = "it was removed as it was opened";
  } else if (file.st_uid != place.st_uid && file.st_uid != user) {
    refused = "a file of another user's, not of the directory's owner or of this user";
  }
  if (!refused.empty()) {
    ::close(descriptor);
    why_ = std::string(file_name) + ": " + refused;
    return Outcome::unavailable;
  }
  if (file.st_uid == user) {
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
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_milliseconds);
  for (;;) {
    if (arrived_signal() != 0) {
      ::close(descriptor);
      return Outcome::interrupted;
    }
    int error_number = lock_whole(descriptor);
    if (error_number == 0) {
      descriptor_ = descriptor;
      return Outcome::held;
    }
    if (error_number != EAGAIN && error_number != EACCES) {
      // A file system or kernel without such locks.
      ::close(descriptor);
      error_number_ = error_number;
      why_ = std::string(file_name) + ": " + std::strerror(error_number);
      return Outcome::unavailable;
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline -
                                                             std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::close(descriptor);
      return Outcome::busy;
    }
    int pause = static_cast<int>(std::min<long>(poll_milliseconds, left.count()));
    if (wait_for(-1, 0, pause) == Readiness::signalled) {
      ::close(descriptor);
      return Outcome::interrupted;
    }
  }
}

}  // namespace tarnivello::platform
