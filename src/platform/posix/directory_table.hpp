#pragma once
// The directories a file system writes in, each reached once in its life
// and held open, so that the files of one directory never land in two.
// A directory is reached by a walk from the root, or from the nearest
// directory above it reached already, such as the working directory
// (directory_walk.hpp), and refused unless root and the user the run acts
// as alone may write it and those above it; a refusal is a shared
// directory. The working directory comes as the owner decision opened
// and checked it (hold_working_directory).
//
// A directory in use by replacements holds its lock (directory_lock.hpp)
// while any of them, or a commit not yet settled, uses it: taken once
// however many share it, and let go of with its last user: two runs
// never replace files in one directory at the same time, and one that
// finds another's lock waits for it, up to a limit. Whoever takes
// the lock removes the run's user's leftovers there; where no lock can be
// had, the run goes on without one, says so in a warning, and removes
// nothing.
#include <sys/stat.h>
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/file_system.hpp"
#include "platform/posix/checked_directories.hpp"
#include "platform/posix/descriptor.hpp"
#include "platform/posix/directory_listing.hpp"
#include "platform/posix/directory_lock.hpp"
#include "platform/posix/host_causes.hpp"

namespace tarnivello::platform {

// The components of a path, doubled separators dropped.
std::vector<std::string> nonempty_components(const std::vector<std::string>& given);

class DirectoryTable {
 public:
  using Id = std::pair<dev_t, ino_t>;
  // A directory reached once, the path it was found under, and its status
  // as checked.
  struct Reached {
    Descriptor descriptor;
    std::string path;
    struct stat status {};
    mutable bool listed = false;  // its descriptor has been read (its offset moved)
  };

  // Refusals are noted in causes, warnings added to warnings; an open of
  // a replacement waits up to lock_wait for another process's lock.
  DirectoryTable(HostCauses& causes, std::vector<std::string>& warnings, int lock_wait)
      : causes_(causes), warnings_(warnings), lock_wait_(lock_wait) {}
  DirectoryTable(const DirectoryTable&) = delete;
  DirectoryTable& operator=(const DirectoryTable&) = delete;

  // The working directory, open, its path and status as checked, and the
  // user the run acts as with the directories found to pass for that
  // user: the current directory of C: from here on.
  void hold_working_directory(Descriptor descriptor, const std::string& path,
                              const struct stat& status, CheckedDirectories checked);
  std::optional<std::vector<std::string>> current_directory(char drive);
  // The user the run acts as and the directories that passed for them.
  CheckedDirectories& checked();

  // The directory of components (given from the root), reached and
  // checked on the first call; a report other than none when it cannot be
  // written in, and whether that is because something else than a
  // directory stands at its last component. given is the path asked for,
  // for messages.
  HostError reach(const std::vector<std::string>& components, const HostPath& given,
                  const Reached*& directory, bool& not_a_directory);
  // Whether the directory may take replacements, without taking its lock.
  DirectoryState state(const HostPath& directory);

  // Takes the lock of a replacement's directory, reached, or shares the
  // one held already; id names it from here on. host_path is the file the
  // replacement is for.
  HostError use(const Reached& place, const std::string& host_path, Id& id);
  // Whether replacements use the directory already: its lock (or the
  // want of one) is settled, and nothing will be waited for there.
  bool in_use(const Reached& place) const;
  // The last user of a directory gone, lets go of its lock.
  void release(const Id& id);
  // A directory in use: its descriptor (the reached one's) and path.
  int descriptor(const Id& id) const { return in_use_.at(id).descriptor; }
  const std::string& path(const Id& id) const { return in_use_.at(id).path; }

  // Where the reached directory's descriptor stands for a listing, which
  // is about to read it.
  static ListFrom listing_of(const Reached& place);

 private:
  // A directory that holds replacements: its descriptor and path, its
  // lock, and how many replacements and commits not yet settled use it.
  struct InUse {
    int descriptor = -1;
    std::string path;
    DirectoryLock lock;
    int users = 0;
  };

  HostCauses& causes_;
  std::vector<std::string>& warnings_;
  const int lock_wait_;
  std::map<std::vector<std::string>, Reached> reached_;
  std::map<Id, InUse> in_use_;
  std::vector<std::string> working_;  // the held working directory's components
  bool holds_working_ = false;
  std::optional<CheckedDirectories> checked_;  // from the owner decision, else made at first use
};

}  // namespace tarnivello::platform
