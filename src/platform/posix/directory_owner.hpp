#pragma once
// Who a run acts as, from who controls its working directory: whoever may
// write that directory, or replace it (by writing one of the directories
// above it that has no sticky bit, or by owning one), could plant links
// and files there that the run would read and write for them. Who may
// write a directory is read from its mode and its access ACL, by account
// (trust_policy.hpp).
//
//   - Controlled by root and the run's own user alone: the run goes on.
//   - A root run in a directory that one other user alone controls: the
//     run becomes that user before anything is read, so it reads and
//     writes only what that user could, and every file it makes is
//     theirs: with their groups, or, for a uid without an account, with
//     no supplementary group and the directory's group only where that
//     group is nobody's (not root's, not in the group database).
//   - Anything else (a writer who is not one account, two users above
//     each other, a run of one user in another's directory, a uid without
//     an account whose directory's group is somebody's): refused, with
//     what was refused and what to do.
//   - Whatever cannot be read on the way (the directory's path, its
//     status, its ACL, the accounts) refuses too: nothing is decided
//     without knowing.
#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/posix/checked_directories.hpp"

namespace tarnivello::platform {

struct OwnerDecision {
  bool refused = false;
  std::string path;    // the directory that is the trouble
  std::string reason;  // what was refused and what to do
  // When not refused: the working directory open (the caller's to close)
  // and its path, as decided on.
  int directory = -1;
  std::string directory_path;
  struct stat status {};  // the working directory's, as checked
  // The user the run acts as from here on, and the working directory with
  // every directory above it, found to pass for that user.
  std::optional<CheckedDirectories> checked;
  // When a root run became the owner: "acting as sbbs, the owner of
  // /sbbs/ctrl".
  std::string acting_as;
};

// Decides for the process's working directory, and drops root's
// privileges where that is the decision.
OwnerDecision act_as_working_directory_owner();

}  // namespace tarnivello::platform
