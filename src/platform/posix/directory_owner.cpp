#include "platform/posix/directory_owner.hpp"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>

#include "platform/posix/path_resolution.hpp"

namespace tarnivello::platform {

namespace {

struct Control {
  std::set<uid_t> users;  // who owns the directory or one above it, root left out
  std::string open_path;  // a directory that a group or everyone may write, if any
  std::string open_how;
};

bool writable_by_others(const struct stat& info) {
  if (info.st_mode & S_IWOTH) return true;
  return (info.st_mode & S_IWGRP) && info.st_gid != 0;
}

std::string parent_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Who controls the directory at path, an absolute path without links.
bool control_of(const std::string& path, Control& control, int& error_number) {
  std::string current = path;
  bool first = true;
  for (;;) {
    struct stat info {};
    if (::stat(current.c_str(), &info) != 0) {
      error_number = errno;
      return false;
    }
    if (info.st_uid != 0) control.users.insert(info.st_uid);
    // The directory itself by any writer; one above it by a writer who
    // may rename what it holds, which a sticky bit limits to the owners.
    if (control.open_path.empty() && writable_by_others(info) &&
        (first || !(info.st_mode & S_ISVTX))) {
      control.open_path = current;
      control.open_how = (info.st_mode & S_IWOTH) ? "everyone may write it" : "its group may write it";
    }
    if (current == "/") return true;
    current = parent_of(current);
    first = false;
  }
}

std::string user_words(uid_t user) {
  if (const passwd* account = ::getpwuid(user)) {
    return std::string(account->pw_name) + " (uid " + std::to_string(user) + ")";
  }
  return "uid " + std::to_string(user);
}

// Becomes the user: their groups where they have an account, else the
// directory's group alone. 0, or errno.
int become(uid_t user, gid_t directory_group) {
  gid_t group = directory_group;
  if (const passwd* account = ::getpwuid(user)) {
    group = account->pw_gid;
    if (::initgroups(account->pw_name, group) != 0) return errno;
  } else if (::setgroups(0, nullptr) != 0) {
    return errno;
  }
  if (::setresgid(group, group, group) != 0) return errno;
  if (::setresuid(user, user, user) != 0) return errno;
  // Root's privileges are gone for good only when they cannot come back.
  if (::geteuid() != user || ::setuid(0) == 0) return EPERM;
  return 0;
}

}  // namespace

OwnerDecision act_as_working_directory_owner() {
  OwnerDecision decision;
  std::optional<std::string> working = working_directory();
  if (!working) return decision;  // no directory to speak of: the run says so itself
  const std::string directory = *working;
  Control control;
  int error_number = 0;
  if (!control_of(directory, control, error_number)) return decision;  // told at its first open

  const uid_t self = ::geteuid();
  const std::string runner = self == 0 ? std::string("a run as root") : "a run as " + user_words(self);
  if (!control.open_path.empty()) {
    decision.refused = true;
    decision.path = control.open_path;
    decision.reason = control.open_how + ", so " + runner +
                      " would read and write files for other users there; refused: "
                      "let only one user write it (chmod go-w " + control.open_path + ")";
    return decision;
  }
  control.users.erase(self);
  if (control.users.empty()) return decision;
  if (self == 0 && control.users.size() == 1) {
    uid_t owner = *control.users.begin();
    struct stat info {};
    gid_t group = ::stat(directory.c_str(), &info) == 0 ? info.st_gid : owner;
    if (int failed = become(owner, group); failed != 0) {
      decision.refused = true;
      decision.path = directory;
      decision.reason = "could not act as its owner " + user_words(owner) + " (" +
                        std::strerror(failed) + "); refused: run it as that user";
    }
    return decision;
  }
  decision.refused = true;
  decision.path = directory;
  std::string users;
  for (uid_t user : control.users) users += (users.empty() ? "" : " and ") + user_words(user);
  decision.reason = self == 0
                        ? "it, or a directory above it, belongs to " + users +
                              ", so no one user may be acted as; refused: give the directories "
                              "to one user, or run it as that user"
                        : "it, or a directory above it, belongs to " + users + ", so " + runner +
                              " would read files for them; refused: run it as " + users +
                              ", or from a directory of your own";
  return decision;
}

}  // namespace tarnivello::platform
