/*
 * Keeps one record for each directory, found by device and inode, and lets it count only while the
 * rest of the compared status still matches. A changed directory replaces its record, strictness
 * included.
 */
#include "platform/posix/checked_directories.hpp"

namespace tarnivello::platform {

namespace {

// Device and inode are not compared here, as find() has matched them already.
bool unchanged(const struct stat& then, const struct stat& now) {
  return then.st_uid == now.st_uid && then.st_gid == now.st_gid && then.st_mode == now.st_mode &&
         then.st_ctim.tv_sec == now.st_ctim.tv_sec && then.st_ctim.tv_nsec == now.st_ctim.tv_nsec;
}

}  // namespace

CheckedDirectories::Pass* CheckedDirectories::find(const struct stat& status) {
  for (Pass& pass : passes_) {
    if (pass.status.st_dev == status.st_dev && pass.status.st_ino == status.st_ino) return &pass;
  }
  return nullptr;
}

const CheckedDirectories::Pass* CheckedDirectories::find(const struct stat& status) const {
  return const_cast<CheckedDirectories*>(this)->find(status);
}

void CheckedDirectories::add(const struct stat& status, bool above) {
  Pass* found = find(status);
  if (!found) {
    passes_.push_back(Pass{status, above});
  } else if (!unchanged(found->status, status)) {
    *found = Pass{status, above};
  } else {
    // A pass as the directory asked about counts every writer: it holds
    // for a directory above too.
    found->above = found->above && above;
  }
}

bool CheckedDirectories::passed(const struct stat& status, bool above) const {
  const Pass* found = find(status);
  if (!found || !unchanged(found->status, status)) return false;
  // A pass made as the directory asked about answers both questions; one made as a directory above
  // answers only for one above.
  return above || !found->above;
}

}  // namespace tarnivello::platform
