#pragma once
// The lock of a directory in which a run replaces files: a file of its own
// in that directory, held with an open-file-description write lock
// (F_OFD_SETLK), which NFS honours too. Only those who may write the
// directory may open the file for writing, so a reader of the directory
// cannot hold it. The file stays once made; it is never a leftover.
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/posix/descriptor.hpp"

namespace tarnivello::platform {

class DirectoryLock {
 public:
  static constexpr char file_name[] = ".tarnivello.lock";

  enum class Outcome {
    held,          // the lock is this run's until release()
    busy,          // another process held it for the whole wait
    unavailable,   // no lock can be had here; why() says why
    refused,       // the directory may not be written: why() says so, errno() gives it
    interrupted,   // a termination signal came during the wait
  };


  // Takes the lock of the directory given open, of that status, trying
  // again every few milliseconds for up to wait_milliseconds while another
  // process holds it. The lock file is made where it is missing: owned by
  // the directory's owner (and its group where the directory is
  // group-writable), readable and writable only by those who may write the
  // directory. Anything but a regular file of the directory's owner or of
  // the process's user (user) at its name, never followed, is no lock.
  Outcome take(int directory, const struct stat& status, uid_t user, int wait_milliseconds);
  bool held() const { return descriptor_.valid(); }
  void release() { descriptor_.reset(); }  // the lock goes with its description
  const std::string& why() const { return why_; }
  int error_number() const { return error_number_; }

 private:
  Descriptor descriptor_;
  std::string why_;
  int error_number_ = 0;
};

}  // namespace tarnivello::platform
