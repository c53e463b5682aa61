/*
 * Settles which user the process runs as, judging the working directory and those above it, and
 * changes to that user where the verdict asks for it. The entry point opens the directory,
 * confirms that its path still leads to it and hands both to decide(), which gathers the facts,
 * has them judged and calls become() when the ids must change. Failures travel back as an
 * OwnerDecision with refused set, and the first one ends the work. On success the open directory
 * goes to the caller.
 */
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

#include "platform/posix/trust_facts.hpp"
#include "platform/posix/trust_policy.hpp"
#include "platform/posix/interrupted_calls.hpp"
#include "platform/posix/path_resolution.hpp"

namespace tarnivello::platform {

namespace {

OwnerDecision refusal(const std::string& path, std::string reason) {
  OwnerDecision decision;
  decision.refused = true;
  decision.path = path;
  decision.reason = std::move(reason);
  return decision;
}

OwnerDecision refusal(Refusal refused) { return refusal(refused.path, std::move(refused.reason)); }

// Nothing is decided on what could not be read.
OwnerDecision unknown(const std::string& path, const std::string& what, int error_number) {
  return refusal(path, what + " (" + std::strerror(error_number) +
                           "), so whom the run would act as is not known; refused");
}

// Becomes the user as the plan says, and holds it only where root cannot
// be had back.
OwnerDecision become(uid_t user, const DirectoryFacts& owned, SystemAccounts& accounts) {
  // A lookup error and an empty primary group are different answers: the error refuses, while the
  // empty one goes on to the plan.
  std::optional<gid_t> primary;
  if (int error_number = accounts.primary_group(user, primary); error_number != 0) {
    return unknown(owned.path, "the account of " + user_words(user, accounts) +
                                   " could not be looked up",
                   error_number);
  }
  BecomePlan plan = plan_becoming(user, owned, primary, accounts);
  if (plan.refusal) return refusal(std::move(*plan.refusal));
  // Supplementary groups are set while the process is still root, since an ordinary user may not
  // change them. A plan without a name has no account to take groups from, so the list is emptied.
  if (plan.name) {
    if (::initgroups(plan.name->c_str(), plan.group) != 0) {
      int error_number = errno;
      return unknown(owned.path, "the groups of " + user_words(user, accounts) +
                                     " could not be taken",
                     error_number);
    }
  } else if (::setgroups(0, nullptr) != 0) {
    int error_number = errno;
    return unknown(owned.path, "the supplementary groups could not be dropped", error_number);
  }
  // The group goes before the user, because giving up uid 0 also gives up the right to set the
  // group. Real, effective and saved ids are all set: a saved uid left at 0 would let the process
  // take root back.
  if (::setresgid(plan.group, plan.group, plan.group) != 0 ||
      ::setresuid(user, user, user) != 0) {
    int error_number = errno;
    return refusal(owned.path, "could not act as its owner " + user_words(user, accounts) + " (" +
                                   std::strerror(error_number) + "); refused: run it as that user");
  }
  // Asking for root again is a test that is meant to fail; a success is passed on to
  // judge_given_up() as regained.
  const bool regained = ::setuid(0) == 0;
  if (auto refused = judge_given_up(user, ::geteuid(), regained, owned.path, accounts)) {
    return refusal(std::move(*refused));
  }
  OwnerDecision decision;
  // Without a name the uid stands in: "acting as uid 1005, the owner of /srv/board".
  decision.acting_as = "acting as " + plan.name.value_or("uid " + std::to_string(user)) +
                       ", the owner of " + owned.path;
  return decision;
}

OwnerDecision decide(int directory, const std::string& path, const struct stat& status) {
  std::vector<DirectoryFacts> chain;
  std::string failed;
  if (int error_number = gather_chain(directory, path, status, chain, failed);
      error_number != 0) {
    return unknown(failed, "who may write it could not be read", error_number);
  }
  // The user the process started as, as the kernel handed it over at its
  // start: nothing has changed it since.
  const uid_t self = static_cast<uid_t>(::getauxval(AT_EUID));
  SystemAccounts accounts;
  OwnerVerdict verdict = judge_working_directory(chain, self, accounts);
  if (verdict.refusal) return refusal(std::move(*verdict.refusal));
  // An owned directory in the verdict means the ids must change to verdict.user; without one, the
  // default decision lets the process go on as it is.
  OwnerDecision decision =
      verdict.owned ? become(verdict.user, *verdict.owned, accounts) : OwnerDecision{};
  if (!decision.refused) {
    decision.checked.emplace(verdict.user);
    for (const DirectoryFacts& each : chain) decision.checked->add(each.status, each.above);
  }
  return decision;
}

}  // namespace

OwnerDecision act_as_working_directory_owner() {
  int directory = open_at_retrying(AT_FDCWD, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0 && errno == EACCES) {
    // A directory may be searched without being readable; O_PATH needs no read permission on it,
    // and the descriptor still serves fstat and the *at calls.
    directory = open_at_retrying(AT_FDCWD, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  if (directory < 0) {
    int error_number = errno;
    return unknown(".", "the working directory could not be opened", error_number);
  }
  std::optional<std::string> path = working_directory();
  // Saved before another call can change it; it means something only when path is empty.
  int error_number = errno;
  struct stat opened {}, named {};
  OwnerDecision decision;
  if (!path) {
    decision = unknown(".", "the working directory's path could not be had", error_number);
  } else if (::fstat(directory, &opened) != 0 || ::stat(path->c_str(), &named) != 0) {
    error_number = errno;
    decision = unknown(*path, "the working directory's status could not be read", error_number);
  } else if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    // Device and inode together identify a directory, so a difference means the path now names
    // another one than the descriptor holds.
    decision = refusal(*path, "it is not the working directory any more (it was moved as the "
                              "run started); refused");
  } else {
    decision = decide(directory, *path, opened);
  }
  // A refusal can come after become() has already changed groups or ids, and nothing here puts
  // them back.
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
