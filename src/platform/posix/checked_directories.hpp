#pragma once
// The directories a run found to pass the rule of trust_policy.hpp
// for the user it acts as, each together with every real directory above
// it, so that a later check that climbs to one of them may stop there
// instead of reading the same directories again.
//
// What a pass found cannot be undone by anyone else in the meantime: a
// directory that passed belongs to root or to the user, and only they may
// change its mode, its ACL or its owner; only those who may write the
// directory above it (or, where that one is sticky, the owners of the two)
// may move it to another place, and those passed too; and the account
// database is root's. What root or the user change later was never
// covered by a check made moments before either. The directory a climb
// stops at is taken as found only while its status is as it was when it
// passed (device, inode, owner, group, mode, and the time of its last
// change, which every chmod, chown, ACL and new name sets): where it
// changed, it is read again, and the climb goes on above it. One object
// per run: it lives in the run's file system.
#include <sys/stat.h>
#include <sys/types.h>

#include <vector>

namespace tarnivello::platform {

class CheckedDirectories {
 public:
  explicit CheckedDirectories(uid_t user) : user_(user) {}

  // The user the run acts as, whom every pass is for.
  uid_t user() const { return user_; }
  // A directory that passed, with everything above it, for the user;
  // above when it passed as a directory above the one asked about (where
  // a sticky bit leaves only its owner counted).
  void add(const struct stat& status, bool above);
  // Whether the directory of that status passed, with everything above
  // it, at least as strictly as a directory above (or, with above false,
  // as the one asked about) must.
  bool passed(const struct stat& status, bool above) const;

 private:
  struct Pass {
    struct stat status;
    bool above;
  };
  Pass* find(const struct stat& status);
  const Pass* find(const struct stat& status) const;
  uid_t user_;
  std::vector<Pass> passes_;  // a few: the directories of one or two paths
};

}  // namespace tarnivello::platform
