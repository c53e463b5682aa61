#include "platform/posix/directory_owner.hpp"

#include <fcntl.h>
#include <grp.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

#include "platform/posix/directory_writers.hpp"
#include "platform/posix/interrupted_calls.hpp"
#include "platform/posix/path_resolution.hpp"

namespace tarnivello::platform {

namespace {

std::string runner_words(uid_t self) {
  return self == 0 ? std::string("a run as root") : "a run as " + user_words(self);
}

OwnerDecision refusal(const std::string& path, std::string reason) {
  OwnerDecision decision;
  decision.refused = true;
  decision.path = path;
  decision.reason = std::move(reason);
  return decision;
}

// Nothing is decided on what could not be read.
OwnerDecision unknown(const std::string& path, const std::string& what, int error_number) {
  return refusal(path, what + " (" + std::strerror(error_number) +
                           "), so whom the run would act as is not known; refused");
}

// A writer who is not root nor the user the run acts as.
OwnerDecision shared(const DirectoryWriters& directory, const Writer& writer, uid_t self,
                     uid_t user) {
  std::string mend;
  if (directory.open_to_everyone) {
    mend = "run it in a directory of the board's own";
  } else if (!writer.owner() && (directory.owner == self || directory.owner == user)) {
    mend = mend_words(writer, directory);
  } else {
    mend = "run it in a directory that only " +
           (user == 0 ? std::string("root") : user_words(user)) + " may write";
  }
  return refusal(directory.path,
                 writer_words(writer) + ", so " + runner_words(user) +
                     " would read and write files for other users there; refused: " + mend);
}

// Becomes the user: their groups where they have an account; without one,
// no supplementary group and the directory's group, where that group is
// nobody's. Refused for a group that is somebody's.
OwnerDecision become(uid_t user, const DirectoryWriters& owned) {
  bool found = false;
  std::string name;
  gid_t group = owned.group;
  if (int error_number = account_of(user, found, name, group); error_number != 0) {
    return unknown(owned.path, "the account of " + user_words(user) + " could not be looked up",
                   error_number);
  }
  if (found) {
    if (::initgroups(name.c_str(), group) != 0) {
      int error_number = errno;
      return unknown(owned.path, "the groups of " + user_words(user) + " could not be taken",
                     error_number);
    }
  } else {
    std::set<uid_t> accounts;
    bool has_entry = false;
    if (int error_number = accounts_of_group(group, accounts, has_entry); error_number != 0) {
      return unknown(owned.path, "the accounts of " + group_words(group) + " could not be looked up",
                     error_number);
    }
    if (group == 0 || has_entry || !accounts.empty()) {
      return refusal(owned.path,
                     "it belongs to uid " + std::to_string(user) +
                         ", which has no account, and its group " + group_words(group) +
                         " is " + (group == 0 ? std::string("root's") : "somebody's") +
                         ", so a run as that uid would read and write that group's files; "
                         "refused: make an account for uid " + std::to_string(user) +
                         ", or give the directory to one (chown USER:GROUP " +
                         shell_word(owned.path) + ")");
    }
    if (::setgroups(0, nullptr) != 0) {
      int error_number = errno;
      return unknown(owned.path, "the supplementary groups could not be dropped", error_number);
    }
  }
  int error_number = 0;
  if (::setresgid(group, group, group) != 0 || ::setresuid(user, user, user) != 0) {
    error_number = errno;
  } else if (::geteuid() != user || ::setuid(0) == 0) {
    // Root's privileges are gone for good only when they cannot come back.
    error_number = EPERM;
  }
  if (error_number != 0) {
    return refusal(owned.path, "could not act as its owner " + user_words(user) + " (" +
                                   std::strerror(error_number) + "); refused: run it as that user");
  }
  OwnerDecision decision;
  decision.acting_as = "acting as " + (found ? name : "uid " + std::to_string(user)) +
                       ", the owner of " + owned.path;
  return decision;
}

OwnerDecision decide(int directory, const std::string& path, const struct stat& status) {
  std::vector<DirectoryWriters> chain;
  std::string failed;
  if (int error_number = writers_up_to_the_root(directory, path, status, chain, failed);
      error_number != 0) {
    return unknown(failed, "who may write it could not be read", error_number);
  }
  // The user the process started as, as the kernel handed it over at its
  // start: nothing has changed it since.
  const uid_t self = static_cast<uid_t>(::getauxval(AT_EUID));
  // The owners other than root, nearest first.
  std::vector<const DirectoryWriters*> owned;
  std::set<uid_t> owners;
  for (const DirectoryWriters& each : chain) {
    if (each.owner != 0 && owners.insert(each.owner).second) owned.push_back(&each);
  }
  std::set<uid_t> others = owners;
  others.erase(self);
  auto words = [&owners] {
    std::string users;
    for (uid_t user : owners) users += (users.empty() ? "" : " and ") + user_words(user);
    return users;
  };
  if (self != 0 && !others.empty()) {
    const std::string users = words();
    return refusal(path, "it, or a directory above it, belongs to " + users + ", so " +
                             runner_words(self) + " would read files for them; refused: run it as " +
                             users + ", or from a directory of your own");
  }
  if (self == 0 && owners.size() > 1) {
    return refusal(path, "it, or a directory above it, belongs to " + words() +
                             ", so no one user may be acted as; refused: give the directories "
                             "to one user, or run it as that user");
  }
  // Whom the run would act as; every other writer makes it shared.
  const uid_t user = owners.empty() ? self : *owners.begin();
  for (const DirectoryWriters& each : chain) {
    if (const Writer* writer = other_writer(each, user)) return shared(each, *writer, self, user);
  }
  OwnerDecision decision = user == self ? OwnerDecision{} : become(user, *owned.front());
  if (!decision.refused) {
    decision.checked.emplace(user);
    for (const DirectoryWriters& each : chain) decision.checked->add(each.status, each.above);
  }
  return decision;
}

}  // namespace

OwnerDecision act_as_working_directory_owner() {
  int directory = open_at_retrying(AT_FDCWD, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0 && errno == EACCES) {
    directory = open_at_retrying(AT_FDCWD, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  if (directory < 0) {
    int error_number = errno;
    return unknown(".", "the working directory could not be opened", error_number);
  }
  std::optional<std::string> path = working_directory();
  int error_number = errno;
  struct stat opened {}, named {};
  OwnerDecision decision;
  if (!path) {
    decision = unknown(".", "the working directory's path could not be had", error_number);
  } else if (::fstat(directory, &opened) != 0 || ::stat(path->c_str(), &named) != 0) {
    error_number = errno;
    decision = unknown(*path, "the working directory's status could not be read", error_number);
  } else if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    decision = refusal(*path, "it is not the working directory any more (it was moved as the "
                              "run started); refused");
  } else {
    decision = decide(directory, *path, opened);
  }
  if (decision.refused) {
    ::close(directory);
    return decision;
  }
  decision.directory = directory;
  decision.directory_path = *path;
  decision.status = opened;
  return decision;
}

}  // namespace tarnivello::platform
