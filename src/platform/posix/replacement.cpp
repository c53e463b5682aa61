#include "platform/posix/replacement.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/posix/access_acl.hpp"
#include "platform/posix/acl_attribute.hpp"
#include "platform/posix/descriptor.hpp"
#include "platform/posix/directory_listing.hpp"
#include "platform/posix/interrupted_calls.hpp"
#include "platform/posix/process_settings.hpp"

namespace tarnivello::platform {

namespace {

std::string through_proc(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

// Whether an unnamed file (of that status) can be given a name: through
// /proc, which needs no privilege. Once /proc has shown one, it shows
// every other.
bool linkable(int descriptor, const struct stat& file, ReplacementRun& run) {
  if (run.unnamed_linkable) return true;
  struct stat seen {};
  run.unnamed_linkable = ::stat(through_proc(descriptor).c_str(), &seen) == 0 &&
                         file.st_dev == seen.st_dev && file.st_ino == seen.st_ino;
  return run.unnamed_linkable;
}

// A temporary name for name that nothing holds yet, as far as this
// process knows (the count is its own); an O_EXCL open or a link tells for
// sure.
std::string temporary_name(const std::string& name, ReplacementRun& run) {
  if (run.process == 0) run.process = ::getpid();
  return std::string(temporary_prefix) + name + "-" + std::to_string(run.process) + "-" +
         std::to_string(++run.names_made);
}

bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The access ACL of the old file, if it has one: through the old file's
// descriptor where it is the file that stands at the name (old), else
// through a reference of its own.
std::string acl_of(int directory, const std::string& name, const struct stat& old,
                   const OldFile& opened) {
  const bool through_opened = opened.descriptor >= 0 && same_inode(opened.status, old);
  Descriptor own;
  if (!through_opened) {
    own.reset(open_at_retrying(directory, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  }
  int reference = through_opened ? opened.descriptor : own.get();
  if (reference < 0) return {};
  std::string value;
  read_access_acl(reference, value);  // where none can be read, the mode is kept
  return value;
}

// The replacement of a file (made, of its status as made) keeps who may
// read it: its owner and group where the process may set them, then its
// access ACL, which sets the permission bits too (a later fchmod would
// rewrite its mask), or else its permission bits. Only what differs is
// set.
void keep_owner_and_access(int descriptor, const struct stat& made, int directory,
                           const std::string& name, const struct stat& old,
                           const OldFile& opened) {
  if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
    if (::fchown(descriptor, old.st_uid, old.st_gid) != 0 && made.st_gid != old.st_gid) {
      if (::fchown(descriptor, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Neither may be set: the replacement is the process's own.
      }
    }
  }
  std::string acl = acl_of(directory, name, old, opened);
  if (!acl.empty() &&
      ::fsetxattr(descriptor, access_acl_name, acl.data(), acl.size(), 0) == 0) {
    return;
  }
  if ((made.st_mode & 0777) != (old.st_mode & 0777) &&
      ::fchmod(descriptor, old.st_mode & 0777) != 0) {
    // The permissions of a new file stay.
  }
}

bool same_file(int directory, const std::string& name, const CommittedFile& commit) {
  struct stat info {};
  return ::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         info.st_dev == commit.device && info.st_ino == commit.inode;
}

bool all_digits(const std::string& text, std::size_t from, std::size_t to) {
  if (from >= to || text[from] == '0') return false;
  for (std::size_t i = from; i < to; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

}  // namespace

bool is_temporary_name(const std::string& entry) {
  constexpr std::size_t prefix_length = sizeof temporary_prefix - 1;
  if (entry.compare(0, prefix_length, temporary_prefix) != 0) return false;
  std::size_t count = entry.rfind('-');
  if (count == std::string::npos || count <= prefix_length) return false;
  std::size_t process = entry.rfind('-', count - 1);
  if (process == std::string::npos || process <= prefix_length) return false;
  return all_digits(entry, count + 1, entry.size()) && all_digits(entry, process + 1, count);
}

int sync_descriptor(int descriptor) {
  int result = retrying([&] { return ::fsync(descriptor); });
  return result == 0 || errno == EINVAL ? 0 : errno;
}

int Replacement::begin(int directory, const std::string& name, bool fresh, bool unnamed_allowed,
                       ReplacementRun& run, const OldFile& opened) {
  drop();
  run_ = &run;
  directory_ = directory;
  name_ = name;
  fresh_ = fresh;
  synced_ = false;
  temporary_.clear();
  Descriptor descriptor;
  if (unnamed_allowed) {
    descriptor.reset(open_at_retrying(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (descriptor && (::fstat(descriptor.get(), &made_) != 0 ||
                       !linkable(descriptor.get(), made_, run))) {
      descriptor.reset();
    }
  }
  while (!descriptor) {
    // No unnamed files here: a new file under a temporary name. O_EXCL
    // and O_NOFOLLOW: whatever someone planted at that name is never
    // opened, let alone written through.
    temporary_ = temporary_name(name, run);
    descriptor.reset(open_at_retrying(directory, temporary_.c_str(),
                                      O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!descriptor && errno != EEXIST) {
      int error_number = errno;
      temporary_.clear();
      return error_number;
    }
    if (descriptor && ::fstat(descriptor.get(), &made_) != 0) {
      int error_number = errno;
      descriptor.reset();
      ::unlinkat(directory, temporary_.c_str(), 0);
      temporary_.clear();
      return error_number;
    }
  }
  descriptor_ = std::move(descriptor);
  // What stands at the name now, after any wait for the lock: never
  // taken from before it.
  struct stat old = opened.status;
  bool standing = opened.lock_already_held
                      ? opened.known
                      : ::fstatat(directory, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (standing && S_ISREG(old.st_mode)) {
    keep_owner_and_access(descriptor_.get(), made_, directory, name, old, opened);
  }
  return 0;
}

int Replacement::sync() {
  if (synced_) return 0;
  int error_number = sync_descriptor(descriptor_.get());
  synced_ = error_number == 0;
  return error_number;
}

int Replacement::place_unnamed(bool& placed) {
  placed = false;
  std::string path = through_proc(descriptor_.get());
  if (fresh_) {
    // Nothing to replace: the name itself, with nothing ever seen before.
    if (::linkat(AT_FDCWD, path.c_str(), directory_, name_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      placed = true;
      return 0;
    }
    // Something stands there by now: it is replaced like any other file.
    if (errno != EEXIST) return errno;
  }
  for (;;) {
    temporary_ = temporary_name(name_, *run_);
    if (::linkat(AT_FDCWD, path.c_str(), directory_, temporary_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return 0;
    }
    int error_number = errno;
    temporary_.clear();
    if (error_number != EEXIST) return error_number;
  }
}

int Replacement::commit(CommittedFile& done) {
  done = CommittedFile{};
  done.directory = directory_;
  done.name = name_;
  done.device = made_.st_dev;
  done.inode = made_.st_ino;
  // Data first, then the name: after a crash the name holds the old file
  // or the whole new one.
  int error_number = sync();
  bool placed = false;
  if (error_number == 0 && temporary_.empty()) error_number = place_unnamed(placed);
  if (error_number != 0 || placed) {
    drop();
    return error_number;
  }
  // Nothing but a directory may take a directory's place.
  struct stat standing {};
  if (::fstatat(directory_, name_.c_str(), &standing, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(standing.st_mode)) {
    drop();
    return EISDIR;
  }
  // The new file and the old change names in one step, so the old one
  // is kept under the temporary name.
  if (::renameat2(directory_, temporary_.c_str(), directory_, name_.c_str(), RENAME_EXCHANGE) ==
      0) {
    done.kept = std::exchange(temporary_, {});
    done.had_old = true;
  } else if (errno == ENOENT) {
    // Nothing stands at the name: the new file simply takes it.
    if (::renameat(directory_, temporary_.c_str(), directory_, name_.c_str()) != 0) {
      error_number = errno;
    } else {
      temporary_.clear();
    }
  } else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
    // No exchange on this file system (NFS): a hard link keeps the old
    // file, then the new one is renamed over the name.
    std::string kept;
    int linked = -1;
    do {
      kept = temporary_name(name_, *run_);
      linked = ::linkat(directory_, name_.c_str(), directory_, kept.c_str(), 0);
    } while (linked != 0 && errno == EEXIST);
    bool nothing_there = linked != 0 && errno == ENOENT;
    if (::renameat(directory_, temporary_.c_str(), directory_, name_.c_str()) != 0) {
      error_number = errno;
      if (linked == 0) ::unlinkat(directory_, kept.c_str(), 0);
    } else {
      temporary_.clear();
      done.had_old = !nothing_there;
      if (linked == 0) {
        done.kept = kept;
      } else {
        done.undoable = nothing_there;
      }
    }
  } else {
    error_number = errno;
  }
  drop();
  return error_number;
}

void Replacement::drop() {
  if (!descriptor_) return;
  descriptor_.reset();
  if (!temporary_.empty()) ::unlinkat(directory_, temporary_.c_str(), 0);
  temporary_.clear();
}

int undo_commits(const std::vector<CommittedFile>& commits, std::size_t& failed) {
  int last_commits_error = 0;
  for (std::size_t index = commits.size(); index-- > 0;) {
    const CommittedFile* commit = &commits[index];
    int error_number = 0;
    if (!commit->undoable) {
      error_number = ENOENT;  // the old file is gone
    } else if (!commit->kept.empty()) {
      if (::renameat(commit->directory, commit->kept.c_str(), commit->directory,
                     commit->name.c_str()) != 0) {
        error_number = errno;
      }
    } else if (!commit->had_old && same_file(commit->directory, commit->name, *commit)) {
      if (::unlinkat(commit->directory, commit->name.c_str(), 0) != 0) error_number = errno;
    }
    if (error_number != 0 && last_commits_error == 0) {
      last_commits_error = error_number;
      failed = index;
    }
  }
  return last_commits_error;
}

void settle_commits(const std::vector<CommittedFile>& commits) {
  for (const auto& commit : commits) {
    if (!commit.kept.empty()) ::unlinkat(commit.directory, commit.kept.c_str(), 0);
  }
}

bool remove_leftovers(int directory, uid_t user, ListFrom from) {
  bool went_on = true;
  // A directory that may not be read has none known.
  list_directory(directory, from, [&](const char* entry) {
    if (arrived_signal() != 0) {
      went_on = false;
      return false;
    }
    if (!is_temporary_name(entry)) return true;
    struct stat info {};
    if (::fstatat(directory, entry, &info, AT_SYMLINK_NOFOLLOW) != 0) return true;
    if (!S_ISREG(info.st_mode) || info.st_uid != user) return true;
    ::unlinkat(directory, entry, 0);
    return true;
  });
  return went_on;
}

}  // namespace tarnivello::platform
