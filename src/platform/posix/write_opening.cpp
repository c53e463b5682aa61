#include "platform/posix/write_opening.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/posix/errno_mapping.hpp"
#include "platform/posix/interrupted_calls.hpp"
#include "platform/posix/path_resolution.hpp"

namespace tarnivello::platform {

namespace {

// The directory part and the last component of a resolved path.
std::pair<std::string, std::string> split_last(const std::string& resolved) {
  std::size_t slash = resolved.rfind('/');
  if (slash == std::string::npos) return {"/", resolved};
  return {slash == 0 ? "/" : resolved.substr(0, slash), resolved.substr(slash + 1)};
}

// Errors that say the directory, not the file, is what may not be written.
bool directory_refused(int error_number) {
  return error_number == EACCES || error_number == EPERM || error_number == EROFS;
}

// Why a directory reached and held open gives ENOENT for a new name: it
// is of a file system that makes no files there, or it was removed since.
std::string takes_no_files(int directory) {
  struct statfs system {};
  struct stat status {};
  if (::fstatfs(directory, &system) == 0 &&
      (system.f_type == PROC_SUPER_MAGIC || system.f_type == SYSFS_MAGIC)) {
    return "a directory of the kernel's own (/proc or /sys), which takes no new files";
  }
  if (::fstat(directory, &status) == 0 && status.st_nlink == 0) {
    return "the directory was removed after the run reached it, so it takes no new files";
  }
  return "the directory takes no new files (No such file or directory)";
}

}  // namespace

HostError WriteOpening::open_directory_of(const HostPath& path, Target& target) {
  const Reached*& place = target.place;
  std::string& name = target.name;
  Standing& standing = target.standing;
  std::vector<std::string> components = nonempty_components(path.components);
  if (path.drive == 'C' && components.empty()) {
    return refused(HostError::access_denied, "/", EISDIR);  // the root
  }
  name = components.empty() ? std::string() : components.back();
  if (!components.empty()) components.pop_back();
  bool at_last = false;
  if (HostError error = directories_.reach(components, path, place, at_last);
      error != HostError::none) {
    return error;
  }
  // The name as found there: its exact spelling, else in any letter case.
  // What just looked for it in every case and found nothing needs no
  // second look.
  std::optional<Missing> missing = std::exchange(missing_, std::nullopt);
  standing = Standing{};
  if (missing && missing->directory == place && same_ignoring_case(missing->name, name.c_str())) {
    standing.nothing = true;
  } else if (::fstatat(place->descriptor.get(), name.c_str(), &standing.status,
                       AT_SYMLINK_NOFOLLOW) == 0) {
    standing.known = true;
  } else if (errno == ENOENT) {
    if (auto match = entry_ignoring_case(place->descriptor.get(), name,
                                     DirectoryTable::listing_of(*place))) {
      name = *match;
      standing.known = ::fstatat(place->descriptor.get(), name.c_str(), &standing.status,
                                 AT_SYMLINK_NOFOLLOW) == 0;
    } else {
      standing.nothing = true;
    }
  }
  target.resolved = joined(place->path, name);
  return HostError::none;
}

HostError WriteOpening::probe_standing(int directory, const std::string& name,
                                       const std::string& resolved, const Standing& standing,
                                       Descriptor& descriptor, struct stat& info) {
  constexpr char block_device[] =
      "a block device; only character devices, pipes and sockets are written in place";
  if (standing.known && S_ISBLK(standing.status.st_mode)) {
    return refused(HostError::access_denied, resolved, 0, block_device);
  }
  descriptor.reset(open_at_retrying(directory, name.c_str(),
                                    O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  int reason = errno;
  if (descriptor && ::fstat(descriptor.get(), &info) != 0) {
    reason = errno;
    descriptor.reset();
  }
  if (!descriptor && reason != ELOOP) {
    // A replacement needs the directory to be writable: when it is not,
    // that is the first thing to fix.
    bool directory_too = directory_refused(reason) &&
                         ::faccessat(directory, ".", W_OK, AT_EACCESS) != 0;
    return refused(host_error_from_errno(reason),
                   directory_too ? split_last(resolved).first : resolved, reason);
  }
  if (descriptor && S_ISBLK(info.st_mode)) {
    return refused(HostError::access_denied, resolved, 0, block_device);
  }
  return HostError::none;
}

HostError WriteOpening::open(const HostPath& path, OpenedForWriting& opened) {
  Target target;
  if (HostError error = open_directory_of(path, target); error != HostError::none) return error;
  const Reached* place = target.place;
  const std::string& name = target.name;
  const std::string& resolved = target.resolved;
  const Standing& standing = target.standing;
  if (standing.nothing) {
    // Looked for in every letter case: a create() of it next need not.
    missing_ = Missing{place, name};
    return refused(HostError::file_not_found, resolved, ENOENT);
  }
  const bool lock_already_held = directories_.in_use(*place);
  Descriptor descriptor;
  struct stat info {};
  if (HostError error = probe_standing(place->descriptor.get(), name, resolved, standing,
                                       descriptor, info);
      error != HostError::none) {
    return error;
  }
  if (descriptor && !S_ISREG(info.st_mode)) {
    opened.stream = std::move(descriptor);
    opened.host_path = resolved;
    return HostError::none;
  }
  // The old file stays open until its replacement has begun, which reads
  // its ACL through it where it still stands at the name by then.
  OldFile old = descriptor ? OldFile{descriptor.get(), info, true}
                          : OldFile{-1, standing.status, standing.known};
  old.lock_already_held = lock_already_held;
  return replace(*place, name, resolved, false, opened, old);
}

HostError WriteOpening::create(const HostPath& path, OpenedForWriting& opened) {
  Target target;
  if (HostError error = open_directory_of(path, target); error != HostError::none) return error;
  OldFile old{-1, target.standing.status, target.standing.known,
              directories_.in_use(*target.place)};
  return replace(*target.place, target.name, target.resolved, true, opened, old);
}

HostError WriteOpening::replace(const Reached& place, const std::string& name,
                                const std::string& host_path, bool fresh,
                                OpenedForWriting& opened, const OldFile& old) {
  DirectoryTable::Id id;
  if (HostError error = directories_.use(place, host_path, id); error != HostError::none) {
    return error;
  }
  const int directory = directories_.descriptor(id);
  const std::string& directory_path = directories_.path(id);
  auto replacement = std::make_unique<Replacement>();
  int error_number =
      replacement->begin(directory, name, fresh, unnamed_, replacement_run_, old);
  if (error_number != 0) {
    // Told of the name it stands for, or of the directory when that is
    // what may not be written: the temporary name means nothing to
    // whoever reads the message.
    HostError error = out_of_room(error_number)
                          ? refused(HostError::no_directory_entry, host_path, error_number)
                      : error_number == ENOENT
                          ? refused(HostError::access_denied, directory_path, 0,
                                    takes_no_files(directory))
                      : directory_refused(error_number)
                          ? causes_.not_writable(place.status, directory_path, error_number,
                                                 directories_.checked().user())
                          : refused(host_error_from_errno(error_number), host_path, error_number);
    directories_.release(id);
    return error;
  }
  opened.replacement = std::move(replacement);
  opened.directory = id;
  opened.host_path = host_path;
  return HostError::none;
}

}  // namespace tarnivello::platform
