#pragma once
// A directory to write in, reached from the root one component at a time,
// each opened relative to the one before and never through a link at its
// name. A component is matched by its exact spelling first, then without
// regard to letter case, as path_resolution.hpp matches names. A symbolic
// link on the way is followed only when root or the process's user owns
// it and the directory it stands in may be written by nobody else; what
// it holds is taken as spelt. The directory reached, and every real
// directory above it (reached by ".." from its descriptor), are then held
// to the rule of directory_writers.hpp: root and the process's user alone
// may write them. Nothing is looked up by path afterwards: whatever is
// done there goes through the descriptor.
#include <string>
#include <vector>

namespace tarnivello::platform {

struct WalkedDirectory {
  enum class Outcome { reached, failed, refused };
  Outcome outcome = Outcome::failed;
  int descriptor = -1;   // reached: the directory, open (the caller's to close)
  std::string path;      // reached: its path as found; refused: the directory or link at fault
  int error_number = 0;  // failed: errno; ENOENT and ENOTDIR for a missing directory
  bool at_last = false;  // failed: at the last component (what stands there is no directory)
  std::string reason;    // refused: what was refused and what to do
};

// Walks to the directory of the components, given from the root. Where
// the process's user is not the one the run was started as, the started
// user was root (started_by_root), who may mend what root owns.
WalkedDirectory walk_to_directory(const std::vector<std::string>& components,
                                  bool started_by_root);

}  // namespace tarnivello::platform
