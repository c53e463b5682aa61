#pragma once
// A directory to write in, reached from the root (or from a directory
// reached and checked before that stands for its first components) one
// component at a time, each opened relative to the one before and never
// through a link at its name. A component is matched by its exact
// spelling first, then without regard to letter case, as
// path_resolution.hpp matches names; in a directory others may write, only
// an entry of root's or the process's user's is taken in another letter
// case, and two such entries refuse (trust_policy.hpp). A symbolic
// link on the way is followed only when root or the process's user owns
// it and the directory it stands in may be written by nobody else; what
// it holds is taken as spelt. The directory reached, and every real
// directory above it (the one it was opened in by its name, then each
// reached by ".." from the descriptor before), are then held
// to the rule of trust_policy.hpp: root and the process's user alone
// may write them; the climb ends early at a directory that passed before
// (checked_directories.hpp). Nothing is looked up by path afterwards:
// whatever is done there goes through the descriptor.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/posix/checked_directories.hpp"

namespace tarnivello::platform {

struct WalkedDirectory {
  enum class Outcome { reached, failed, refused };
  Outcome outcome = Outcome::failed;
  int descriptor = -1;   // reached: the directory, open (the caller's to close)
  std::string path;      // reached: its path as found; refused: the directory or link at fault
  struct stat status {};  // reached: the directory's, as checked
  int error_number = 0;  // failed: errno; ENOENT and ENOTDIR for a missing directory
  bool at_last = false;  // failed: at the last component (what stands there is no directory)
  std::string reason;    // refused: what was refused and what to do
};

// Where a walk starts: the root, or a directory reached and checked
// before (the caller's, left open), which stands for the first taken
// components.
struct WalkStart {
  int descriptor = -1;  // -1: the root
  std::string path = "/";
  std::size_t taken = 0;
};

// Walks to the directory of the components, given from the root, for
// the user that checked is about; what passes is added to checked. Where
// that user is not the one the run was started as, the started user was
// root (started_by_root), who may mend what root owns.
WalkedDirectory walk_to_directory(const std::vector<std::string>& components,
                                  const WalkStart& start, bool started_by_root,
                                  CheckedDirectories& checked);

}  // namespace tarnivello::platform
