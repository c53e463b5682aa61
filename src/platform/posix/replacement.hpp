#pragma once
// One file's replacement in a directory, as a unit of its own: begun, then
// written, synced, and committed or dropped. The new file is an unnamed
// one (O_TMPFILE) where the file system has them, else a file under a
// temporary name made with O_EXCL|O_NOFOLLOW, so that nothing planted at
// that name is ever written through. The commit syncs the data, gives an
// unnamed file a name, and puts it at its name in one step; the old file
// is kept under a temporary name until the commit of the whole set is
// settled, so that the set can still be undone when a later part fails.
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/posix/descriptor.hpp"
#include "platform/posix/directory_listing.hpp"

namespace tarnivello::platform {

// What every temporary name in a directory starts with: the prefix, the
// name replaced, the process id and a count, "-" between them.
inline constexpr char temporary_prefix[] = ".tarnivello-";

// Whether a directory entry has the exact shape of a temporary name.
bool is_temporary_name(const std::string& entry);

// What the replacements of one process share: the count of its temporary
// names, its id in them, and whether /proc has shown an unnamed file.
struct ReplacementRun {
  unsigned names_made = 0;
  pid_t process = 0;              // 0 until a name needs it
  bool unnamed_linkable = false;  // /proc/self/fd named an unnamed file
};

// What stood at the name when its replacement was asked for: the old file
// as opened then (the caller's, kept open until begin returns), whose ACL
// is read through it where it still stands at the name; and, where the
// directory's lock was this run's already when it looked (so nothing was
// waited for since), what stood there (status, when known; nothing, when
// not), as good as a look now.
struct OldFile {
  int descriptor = -1;
  struct stat status {};
  bool known = false;
  bool lock_already_held = false;
};

// A committed replacement that its set may still undo.
struct CommittedFile {
  int directory = -1;      // the descriptor of its directory (not owned)
  std::string name;        // the name it took
  std::string kept;        // where the old file is kept; empty when none stood
  bool had_old = false;    // something stood at the name before the commit
  bool undoable = true;    // false when the old file could not be kept
  dev_t device = 0;        // the new file, to undo only what is still ours
  ino_t inode = 0;
};

class Replacement {
 public:
  Replacement() = default;
  ~Replacement() { drop(); }
  // Not moved either: a replacement stands for its temporary name, which
  // its end removes.
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // Begins the replacement of name in the directory given open (kept open
  // by the caller until the replacement is done); fresh when nothing
  // stood at the name. run is the process's, and outlives the
  // replacement. 0, or errno.
  int begin(int directory, const std::string& name, bool fresh, bool unnamed_allowed,
            ReplacementRun& run, const OldFile& opened = {});
  int descriptor() const { return descriptor_.get(); }
  void written() { synced_ = false; }
  // Stores the data on the medium; not again while nothing was written
  // since. 0, or errno.
  int sync();
  // Puts the new file at its name; the old one is kept as done says.
  // 0, or errno; the replacement is done either way.
  int commit(CommittedFile& done);
  // Closes the new file and removes its temporary name.
  void drop();

 private:
  int place_unnamed(bool& placed);
  Descriptor descriptor_;
  int directory_ = -1;
  ReplacementRun* run_ = nullptr;
  struct stat made_ {};  // the new file as made
  std::string name_;
  std::string temporary_;  // empty while unnamed
  bool fresh_ = false;
  bool synced_ = false;
};

// Puts every old file of the commits back, last first; what each commit
// placed where nothing stood is removed again. 0, or the errno of the
// last commit that could not be put back, its index in failed.
int undo_commits(const std::vector<CommittedFile>& commits, std::size_t& failed);
// Lets go of the old files that the commits kept.
void settle_commits(const std::vector<CommittedFile>& commits);

// Removes the temporary names in the directory that a run left when it
// died before its commit: only names of exactly that shape, regular files
// of the process's user (user). Stops when a termination signal arrives:
// false then. from tells where the directory's descriptor stands.
bool remove_leftovers(int directory, uid_t user, ListFrom from = ListFrom::anywhere);

// Stores a file's data (or a directory's entries) on the medium; 0, or
// errno. A file system that keeps nothing to store (EINVAL) has nothing to
// report.
int sync_descriptor(int descriptor);

}  // namespace tarnivello::platform
