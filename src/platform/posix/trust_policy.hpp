#pragma once
// Whom a run may trust, decided on facts alone: who may write a
// directory, whom a root run acts as, which links it follows, which
// letter case of a name it takes and which import source it reads. The
// facts come from the gatherer (trust_facts.hpp), the only code that
// reads a status, an ACL or the account database; nothing here makes a
// system call, so every rule is tested on tables of facts.
//
// The rules, each stated again beside its code:
//   - A directory's writers are its owner, who may always change its mode,
//     and everyone its mode and access ACL let write it, the named
//     entries and the owning group under the mask (access_acl.hpp).
//   - A group is one account only when every account that has it (in any
//     entry of the group database with its gid, or as its primary group)
//     is that account; group 0 is root only when no other account has it;
//     a group whose accounts could not all be listed is other users'.
//   - An ACL that could not be read is no ACL to trust: refused.
//   - Above the directory asked about, a sticky directory lets only its
//     owner move what it holds, so only its owner counts there.
//   - A run trusts a chain of directories when root and the user it acts
//     as alone may write each of them.
//   - A root run acts as the one user other than root who owns directories
//     of the chain (none: as root); a run of another user trusts no
//     directory owned by a third.
//   - A symbolic link is followed only when root or the user owns it and
//     the directory it stands in may be written by nobody else.
//   - Acting as another user holds only when root cannot be regained.
//   - A uid without an account takes its directory's group only when that
//     group is nobody's: not root's, not in the group database, no
//     account's.
//   - A name in a directory others may write is taken in another letter
//     case only when root or the user owns the entry, and only when one
//     such entry matches.
//   - A refusal's mend changes only what root or the user owns, never a
//     directory everyone may write, and never says to run as the user at
//     fault.
#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/posix/access_acl.hpp"

namespace tarnivello::platform {

// What the account database says of a group.
struct GroupFacts {
  std::string name;          // empty: no entry in the group database
  std::set<uid_t> accounts;  // every account that has it
  bool listed = true;        // false: the database could not be listed whole
  std::string unlisted_cause;
};

// The account database, as the rules ask it.
class AccountFacts {
 public:
  virtual ~AccountFacts() = default;
  virtual const GroupFacts& group(gid_t group) = 0;
  // The account's name; nothing for a uid without an account.
  virtual std::optional<std::string> user_name(uid_t user) = 0;
};

struct DirectoryFacts {
  std::string path;
  struct stat status {};  // device, inode, owner, group, mode, last change
  std::optional<std::vector<AclEntry>> acl;  // the access ACL, where it has one
  int acl_error = 0;      // errno where the ACL could not be read
  bool above = false;     // a directory above the one asked about
};

struct Writer {
  WriteGrant grant;
  bool anyone = false;  // not one account: everyone, or a group of none or several
  uid_t user = 0;       // the one account, when not anyone (0: root)
  std::vector<uid_t> accounts;  // a group's accounts, for the words
  std::string unlisted_cause;   // a group whose accounts could not all be listed
  bool owner() const { return grant.kind == WriteGrant::Kind::owner; }
};

struct Refusal {
  std::string path;    // the directory or link at fault
  std::string reason;  // what was refused and what to do
};

// Everyone who may write the directory; the owner first.
std::vector<Writer> writers_of(const DirectoryFacts& directory, AccountFacts& accounts);

// The first writer that is neither root nor the user; nothing when none.
std::optional<Writer> other_writer(const DirectoryFacts& directory, uid_t user,
                                   AccountFacts& accounts);

// Whether everyone may write the sticky directory (/tmp): nobody's to mend.
bool open_to_everyone(const DirectoryFacts& directory);

// The working directory with every directory above it, the directory
// first: whom a run started by `self` acts as, or why not.
struct OwnerVerdict {
  std::optional<Refusal> refusal;
  uid_t user = 0;                  // the user to act as
  const DirectoryFacts* owned = nullptr;  // the nearest directory of that user's, when not self
};
OwnerVerdict judge_working_directory(const std::vector<DirectoryFacts>& chain, uid_t self,
                                     AccountFacts& accounts);

// A directory to write in, with every directory above it (the directory
// first), for the user the run acts as; started_by_root tells that root
// started the run, who may mend what root owns.
std::optional<Refusal> judge_output_directory(const std::vector<DirectoryFacts>& chain,
                                              uid_t user, bool started_by_root,
                                              AccountFacts& accounts);

// A symbolic link on a path the run is given, and the directory it stands
// in.
struct LinkFacts {
  std::string path;
  uid_t owner = 0;
  DirectoryFacts holder;
};
// The mend of a link refused, unless the path's own is given: to name
// the directory it leads to.
std::optional<Refusal> judge_link(const LinkFacts& link, uid_t user, AccountFacts& accounts,
                                  const std::string& mend = "");
// The mend of an import source refused: to give it on standard input.
std::string import_source_mend(const std::string& source);

// How to become a user: their groups where they have an account, else no
// supplementary group and the directory's group, where that is nobody's.
struct BecomePlan {
  std::optional<Refusal> refusal;
  std::optional<std::string> name;  // the account, whose groups are taken
  gid_t group = 0;                  // the primary group
};
BecomePlan plan_becoming(uid_t user, const DirectoryFacts& owned,
                         std::optional<gid_t> primary_group, AccountFacts& accounts);

// After giving root up for the user: refused unless the effective user is
// the user and root could not be had back.
std::optional<Refusal> judge_given_up(uid_t user, uid_t effective, bool root_regained,
                                      const std::string& path, AccountFacts& accounts);

// An entry of a directory whose name matches the name asked for in
// another letter case.
struct NameVariant {
  std::string name;
  uid_t owner = 0;
};
struct NameChoice {
  std::optional<Refusal> refusal;
  std::optional<std::string> name;  // nothing: none to take (the name is missing)
};
// The exact spelling was not found in the directory; variants are its
// entries that match in other letter cases.
NameChoice choose_letter_case(const DirectoryFacts& directory,
                              const std::vector<NameVariant>& variants, uid_t user,
                              AccountFacts& accounts);

// The import source as found at its name (opened as a path alone), and
// the directories of its path: the one it stands in first, then every one
// above it.
struct SourceFacts {
  std::string path;
  uid_t owner = 0;
  unsigned links = 1;  // its hard links
};
std::optional<Refusal> judge_import_source(const std::string& source,
                                           const std::vector<DirectoryFacts>& chain,
                                           const SourceFacts& file, uid_t user,
                                           AccountFacts& accounts);

// The way out for a directory that the user a root run acts as may not
// write: "chown board /srv/text", for root, who started the run, to type.
// Nothing for a directory of the user's own, or without an account to
// name.
std::optional<std::string> handover_mend(uid_t user, const struct stat& directory,
                                         const std::string& path, AccountFacts& accounts);

// "board (uid 1001)", or "uid 4242" without an account.
std::string user_words(uid_t user, AccountFacts& accounts);
// "staff (gid 50)", or "gid 4242" without an entry.
std::string group_words(gid_t group, AccountFacts& accounts);
// How the writer may write the directory: "its ACL lets evil (uid 1001)
// write it".
std::string writer_words(const Writer& writer, AccountFacts& accounts);
// A path as a shell takes it: in single quotes when it holds more than
// letters, digits and / . _ - + : @ ,
std::string shell_word(const std::string& path);

}  // namespace tarnivello::platform
