#pragma once
// Who may write a directory, and the real directories above it, counted
// by account: what a run must know before it reads or writes there for
// anyone. A writer is the directory's owner (who may always change its
// mode) or anyone its mode and access ACL let write it (access_acl.hpp).
// A group counts as root when it is group 0, as the one account that has
// it (as its primary group or as a listed member) when exactly one does,
// and as anyone at all otherwise. Above the directory, a sticky directory
// lets only its owner replace what it holds, so only the owner counts
// there; the directory itself counts every writer, sticky or not.
#include <sys/stat.h>
#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

#include "platform/posix/access_acl.hpp"
#include "platform/posix/checked_directories.hpp"

namespace tarnivello::platform {

struct Writer {
  WriteGrant grant;     // how: the owner, or what grants writing
  bool anyone = false;  // not one account: everyone, or a group of none or several
  uid_t user = 0;       // the one account, when not anyone (0: root)
  bool owner() const { return grant.kind == WriteGrant::Kind::owner; }
};

struct DirectoryWriters {
  std::string path;
  struct stat status {};  // as read for the check
  uid_t owner = 0;
  gid_t group = 0;
  bool above = false;             // a directory above the one asked about
  bool open_to_everyone = false;  // sticky, and everyone may write it (/tmp)
  std::vector<Writer> writers;    // the owner first
};

// The writers of the directory given open; path names it in the words,
// above tells it is one above the directory asked about, and known is its
// status where the caller has it. 0, or errno.
int directory_writers(int directory, const std::string& path, bool above,
                      DirectoryWriters& found, const struct stat* known = nullptr);

// The writers of the directory given open (status is its own, as the
// caller read it) and of each real directory above it, reached by ".."
// from its descriptor up to the root, the directory first. Where checked
// is given, the chain ends below the first directory that passed already
// with everything above it, as checked says (and is empty when the
// directory itself did). parent, where given, is the directory the caller
// opened it in by its name (neither "." nor ".."), open: the one above it,
// which nobody could have moved it out of but those who may write it
// too, and so is not looked up again. 0, or errno, failed naming the
// directory it is about.
int writers_up_to_the_root(int directory, const std::string& path, const struct stat& status,
                           std::vector<DirectoryWriters>& chain, std::string& failed,
                           const CheckedDirectories* checked = nullptr, int parent = -1);

// The first writer that is neither root nor the user; nullptr when none.
const Writer* other_writer(const DirectoryWriters& directory, uid_t user);

// How the writer may write the directory, in words: "its ACL lets evil
// (uid 1001) write it". Looked up only when said: the accounts are read
// for the words.
std::string writer_words(const Writer& writer);
// What takes the writer's grant away: "setfacl -x u:evil /srv/board";
// nothing for the owner.
std::string mend_words(const Writer& writer, const DirectoryWriters& directory);

// The accounts that have the group, as primary group or listed member,
// and whether the group database has an entry for it. 0, or errno.
int accounts_of_group(gid_t group, std::set<uid_t>& accounts, bool& has_entry);

// Whether the user has an account; 0, or errno.
int account_of(uid_t user, bool& found, std::string& name, gid_t& group);

// "board (uid 1001)", or "uid 4242" without an account.
std::string user_words(uid_t user);
// "staff (gid 50)", or "gid 4242" without an entry.
std::string group_words(gid_t group);
// A path as a shell takes it: in single quotes when it holds more than
// letters, digits and / . _ - + : @ ,
std::string shell_word(const std::string& path);

}  // namespace tarnivello::platform
