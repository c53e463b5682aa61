#pragma once
// The facts the trust rules (trust_policy.hpp) decide on, read from the
// system: a directory's status and access ACL, the chain of directories
// above one, a name's entries in other letter cases, and the account
// database. The only code that reads them; what cannot be read is kept as
// a fact (an ACL's errno, a group that could not be listed whole), so the
// rules refuse on it, or fails the gathering: nothing is taken on a guess.
#include <sys/stat.h>
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/checked_directories.hpp"
#include "platform/posix/directory_listing.hpp"
#include "platform/posix/trust_policy.hpp"

namespace tarnivello::platform {

// The account database as the process sees it, each answer read once.
class SystemAccounts : public AccountFacts {
 public:
  // Every entry of the group database with the gid and every account
  // whose primary group it is. A database that could not be listed, or
  // whose listing misses what a look-up by number or name finds (a source
  // that cannot be enumerated), leaves the group unlisted.
  const GroupFacts& group(gid_t group) override;
  std::optional<std::string> user_name(uid_t user) override;
  // The account's primary group; nothing without an account. 0, or errno.
  int primary_group(uid_t user, std::optional<gid_t>& group);

 private:
  struct Account {
    std::optional<std::string> name;
    gid_t group = 0;
    int error_number = 0;
  };
  const Account& account(uid_t user);
  std::map<gid_t, GroupFacts> groups_;
  std::map<uid_t, Account> accounts_;
};

// handover_mend (trust_policy.hpp), with the system's accounts.
std::optional<std::string> system_handover_mend(uid_t user, const struct stat& directory,
                                                const std::string& path);

// The facts of the directory given open; known is its status where the
// caller has it. 0, or errno (its status could not be read).
int gather_directory(int directory, const std::string& path, bool above,
                     DirectoryFacts& facts, const struct stat* known = nullptr);

// The facts of the directory given open (status is its own, as the
// caller read it) and of each real directory above it, reached by ".."
// from its descriptor up to the root, the directory first. Where checked
// is given, the chain ends below the first directory that passed already
// with everything above it, as checked says (and is empty when the
// directory itself did). parent, where given, is the directory the caller
// opened it in by its name (neither "." nor ".."), open: the one above it,
// which nobody could have moved it out of but those who may write it
// too, and so is not looked up again. 0, or errno, failed naming the
// directory it is about.
int gather_chain(int directory, const std::string& path, const struct stat& status,
                 std::vector<DirectoryFacts>& chain, std::string& failed,
                 const CheckedDirectories* checked = nullptr, int parent = -1);

// Whether the directory given open is of a file system of the kernel's
// own (/proc), whose links name no path.
bool of_the_kernel(int directory);

// The entries of the directory given open whose names match name in
// another letter case (A to Z folded), each with its owner, as listed
// from where the descriptor stands. Nothing when it may not be read.
std::vector<NameVariant> gather_name_variants(int directory, const std::string& name,
                                              ListFrom from);

}  // namespace tarnivello::platform
