/*
 * Keeps the directories a run has reached open, and locks those in which it replaces files. A path
 * is split into components, which are the key of reached_; a miss walks on from the nearest
 * directory already there. use() then counts users in in_use_, keyed by device and inode, so that
 * different paths to one directory share one lock. Each successful use() needs one release() with
 * the id it gave, and the last one drops the lock while the directory stays open in reached_.
 */
#include "platform/posix/directory_table.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "platform/posix/directory_walk.hpp"
#include "platform/posix/errno_mapping.hpp"
#include "platform/posix/path_resolution.hpp"
#include "platform/posix/replacement.hpp"

namespace tarnivello::platform {

namespace {

std::vector<std::string> components_of(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  // The added slash ends the last part, and empty parts are dropped: "/srv//board/" gives "srv"
  // and "board", and "/" gives no parts.
  for (char c : path + "/") {
    if (c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  return parts;
}

// The directory part of a resolved path.
std::string directory_part(const std::string& resolved) {
  std::size_t slash = resolved.rfind('/');
  // "/srv/a.txt" gives "/srv"; "/a.txt", whose only slash is the first character, gives "/", as
  // does a path with no slash.
  if (slash == std::string::npos || slash == 0) return "/";
  return resolved.substr(0, slash);
}

}  // namespace

// Keys of reached_ must not differ by empty components: {"srv", "", "board"} becomes {"srv",
// "board"}.
std::vector<std::string> nonempty_components(const std::vector<std::string>& given) {
  std::vector<std::string> parts;
  for (const std::string& part : given) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

void DirectoryTable::hold_working_directory(Descriptor descriptor, const std::string& path,
                                            const struct stat& status,
                                            CheckedDirectories checked) {
  working_ = components_of(path);
  holds_working_ = true;
  checked_.emplace(std::move(checked));
  // The table takes over the descriptor. An entry already there for these components is
  // overwritten and its descriptor closed, so this belongs before any use() of that directory,
  // whose entry would keep the old number.
  reached_.insert_or_assign(working_, Reached{std::move(descriptor), path, status});
}

CheckedDirectories& DirectoryTable::checked() {
  // Made on first need for the effective user of that moment, and kept: a later change of user
  // would not show in it.
  if (!checked_) checked_.emplace(::geteuid());
  return *checked_;
}

std::optional<std::vector<std::string>> DirectoryTable::current_directory(char drive) {
  if (drive != 'C') return std::nullopt;
  // The directory handed over at the start answers first, so a later change of the process's
  // working directory does not alter the result.
  if (holds_working_) return working_;
  std::optional<std::string> working = working_directory();
  if (!working) return std::nullopt;
  return components_of(*working);
}

// Sets directory only when it returns none. Failures are not kept, so the next call for the same
// components walks again.
HostError DirectoryTable::reach(const std::vector<std::string>& components,
                                const HostPath& given, const Reached*& directory,
                                bool& not_a_directory) {
  not_a_directory = false;
  if (given.drive != 'C') return causes_.unresolved(HostError::no_such_unit, given);
  if (auto held = reached_.find(components); held != reached_.end()) {
    directory = &held->second;
    return HostError::none;
  }
  // From the nearest directory above it that was reached already (the
  // working directory, as a rule): what stands for its components was
  // checked, and stays as it was for everyone but root and the user.
  WalkStart start;
  // For {"a", "b", "c"} this tries {"a", "b"}, then {"a"}, then the empty list. The walk is told
  // how many components are already covered; with no match, start keeps its defaults.
  for (std::size_t taken = components.size(); taken-- > 0;) {
    std::vector<std::string> above(components.begin(),
                                   components.begin() + static_cast<std::ptrdiff_t>(taken));
    if (auto held = reached_.find(above); held != reached_.end()) {
      start = WalkStart{held->second.descriptor.get(), held->second.path, taken};
      break;
    }
  }
  WalkedDirectory walked =
      walk_to_directory(components, start, !causes_.acting_as().empty(), checked());
  switch (walked.outcome) {
    case WalkedDirectory::Outcome::reached:
      directory = &reached_
                       .emplace(components, Reached{std::move(walked.descriptor), walked.path,
                                                    walked.status})
                       .first->second;
      return HostError::none;
    case WalkedDirectory::Outcome::refused:
      return causes_.refused(HostError::shared_directory, walked.path, 0, walked.reason);
    case WalkedDirectory::Outcome::failed:
      break;
  }
  int error_number = walked.error_number;
  // ENOTDIR at the last component means the name exists but is something else. It is still
  // path_not_found to the caller, and this flag lets state() tell the two apart.
  not_a_directory = walked.at_last && error_number == ENOTDIR;
  HostError error = error_number == ENOENT || error_number == ENOTDIR
                        ? HostError::path_not_found
                        : host_error_from_errno(error_number);
  return causes_.refused(error, host_path_text(given), error_number);
}

DirectoryState DirectoryTable::state(const HostPath& directory) {
  const Reached* place = nullptr;
  bool at_last = false;
  switch (reach(nonempty_components(directory.components), directory, place, at_last)) {
    case HostError::none:
      break;
    case HostError::shared_directory:
      return DirectoryState::shared;
    case HostError::path_not_found:
      return at_last ? DirectoryState::not_a_directory : DirectoryState::missing;
    default:
      return DirectoryState::missing;
  }
  // Replacing a screen adds a name there and renames it over the old one.
  if (::faccessat(place->descriptor.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
    return DirectoryState::not_writable;
  }
  return DirectoryState::usable;
}

// A second lock on the same directory would open the lock file anew and conflict with this
// process's own, so further users only raise the count. The entry is added at the very end: on an
// early return the local InUse goes out of scope and any lock it took goes with it.
HostError DirectoryTable::use(const Reached& place, const std::string& host_path, Id& id) {
  id = Id{place.status.st_dev, place.status.st_ino};
  if (auto held = in_use_.find(id); held != in_use_.end()) {
    ++held->second.users;
    return HostError::none;
  }
  InUse directory;
  // Borrowed from the reached directory, which goes on owning it.
  directory.descriptor = place.descriptor.get();
  directory.path = directory_part(host_path);
  directory.users = 1;
  const uid_t user = checked().user();
  switch (directory.lock.take(place.descriptor.get(), place.status, user, lock_wait_)) {
    case DirectoryLock::Outcome::held:
      // Leftovers are removed only under the lock, when no other process holding it can still be
      // working on them. A false result is passed on as an interruption.
      if (!remove_leftovers(place.descriptor.get(), user, listing_of(place))) {
        return causes_.interrupted(host_path);
      }
      break;
    case DirectoryLock::Outcome::unavailable:
      // The directory is entered as in use even without a lock, so the warning is not repeated for
      // users who join while it stays there.
      warnings_.push_back(directory.path + ": no lock can be had (" + directory.lock.why() +
                          "); going on without one, and leftovers are not removed");
      break;
    case DirectoryLock::Outcome::refused:
      return causes_.not_writable(place.status, directory.path, directory.lock.error_number(),
                                  user);
    case DirectoryLock::Outcome::interrupted:
      return causes_.interrupted(host_path);
    case DirectoryLock::Outcome::busy:
      return causes_.refused(HostError::sharing_violation, host_path, 0,
                             "its directory is still locked by another process after " +
                                 duration_words(lock_wait_));
  }
  in_use_.emplace(id, std::move(directory));
  return HostError::none;
}

ListFrom DirectoryTable::listing_of(const Reached& place) {
  // Reads the flag and sets it in one step: the first call gives start, and later ones give
  // anywhere, because the earlier listing moved the descriptor's offset.
  return std::exchange(place.listed, true) ? ListFrom::anywhere : ListFrom::start;
}

bool DirectoryTable::in_use(const Reached& place) const {
  return in_use_.contains(Id{place.status.st_dev, place.status.st_ino});
}

void DirectoryTable::release(const Id& id) {
  auto held = in_use_.find(id);
  // An unknown id is ignored. With two users the first release only lowers the count to 1; the
  // second brings it to 0 and goes on to unlock and erase.
  if (held == in_use_.end() || --held->second.users > 0) return;
  held->second.lock.release();  // the descriptor stays the reached directory's
  in_use_.erase(held);
}

}  // namespace tarnivello::platform
