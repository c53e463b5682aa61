#pragma once
// Who a run acts as, from who controls its working directory: whoever may
// write that directory, or replace it (by writing one of the directories
// above it that has no sticky bit, or by owning one), could plant links
// and files there that the run would read and write for them.
//
//   - Controlled by root and the run's own user alone: the run goes on.
//   - A root run in a directory that one other user alone controls: the
//     run becomes that user (their groups, or the directory's group when
//     the user has no account) before anything is read, so it reads and
//     writes only what that user could, and every file it makes is theirs.
//   - Anything else (a directory that a group or everyone may write, two
//     users above each other, a run of one user in another's directory):
//     refused, with what was refused and what to do.
//
// A directory writable by the group root is root's, as logrotate has it.
#include <string>

namespace tarnivello::platform {

struct OwnerDecision {
  bool refused = false;
  std::string path;    // the directory that is the trouble
  std::string reason;  // what was refused and what to do
};

// Decides for the process's working directory, and drops root's
// privileges where that is the decision.
OwnerDecision act_as_working_directory_owner();

}  // namespace tarnivello::platform
