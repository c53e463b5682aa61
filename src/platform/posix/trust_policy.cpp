#include "platform/posix/trust_policy.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace tarnivello::platform {

namespace {

std::string who_may(uid_t user, AccountFacts& accounts) {
  return user == 0 ? std::string("root") : user_words(user, accounts);
}

std::string account_name(uid_t user, AccountFacts& accounts) {
  return accounts.user_name(user).value_or(std::to_string(user));
}

std::string group_name(gid_t group, AccountFacts& accounts) {
  const std::string& name = accounts.group(group).name;
  return name.empty() ? std::to_string(group) : name;
}

// "a (uid 1), b (uid 2), c (uid 3) and 2 more": up to three, then a count.
std::string some_users(const std::vector<uid_t>& users, AccountFacts& accounts) {
  constexpr std::size_t named = 3;
  std::string words;
  const std::size_t shown = std::min(users.size(), named);
  for (std::size_t i = 0; i < shown; ++i) {
    bool last = i + 1 == shown && users.size() <= named;
    words += (i == 0 ? "" : last ? " and " : ", ") + user_words(users[i], accounts);
  }
  if (users.size() > named) words += " and " + std::to_string(users.size() - named) + " more";
  return words;
}

// Whom a group stands for. A group is one account only when every
// account that has it is that account: root for group 0 only when no
// other account has it. A group whose accounts could not all be listed,
// or that no account or several have, is nobody's alone.
std::optional<uid_t> group_holder(gid_t group, const GroupFacts& facts) {
  if (!facts.listed) return std::nullopt;
  if (group == 0 && (facts.accounts.empty() ||
                     (facts.accounts.size() == 1 && *facts.accounts.begin() == 0))) {
    return 0;
  }
  if (facts.accounts.size() == 1) return *facts.accounts.begin();
  return std::nullopt;
}

// What takes the writer's grant away: "setfacl -x u:evil /srv/board";
// nothing for the owner.
std::string mend_words(const Writer& writer, const DirectoryFacts& directory,
                       AccountFacts& accounts) {
  const std::string where = " " + shell_word(directory.path);
  switch (writer.grant.kind) {
    case WriteGrant::Kind::owner:
      return {};
    case WriteGrant::Kind::user:
      return "setfacl -x u:" + account_name(writer.grant.id, accounts) + where;
    case WriteGrant::Kind::owning_group:
      return "chmod g-w" + where;
    case WriteGrant::Kind::group:
      return "setfacl -x g:" + group_name(writer.grant.id, accounts) + where;
    case WriteGrant::Kind::others:
      break;
  }
  return "chmod o-w" + where;
}

// Whether anyone but root and the user may make a name in the directory:
// the directory itself is counted whole, sticky or not.
bool others_may_add_to(const DirectoryFacts& directory, uid_t user, AccountFacts& accounts) {
  DirectoryFacts itself = directory;
  itself.above = false;
  return other_writer(itself, user, accounts).has_value();
}

// Nothing is decided on what could not be read.
Refusal unreadable_acl(const DirectoryFacts& directory, const std::string& then) {
  return {directory.path, std::string("who may write it could not be read (") +
                              std::strerror(directory.acl_error) + ")" + then + "; refused"};
}

std::optional<Refusal> unreadable_in(const std::vector<DirectoryFacts>& chain,
                                     const std::string& then) {
  for (const DirectoryFacts& each : chain) {
    if (each.acl_error != 0) return unreadable_acl(each, then);
  }
  return std::nullopt;
}

}  // namespace

// A directory's writers are its owner, who may always change its mode,
// and everyone its mode and access ACL let write it; above the directory
// asked about, a sticky directory leaves its owner alone to move what it
// holds.
std::vector<Writer> writers_of(const DirectoryFacts& directory, AccountFacts& accounts) {
  const struct stat& info = directory.status;
  const bool sticky = info.st_mode & S_ISVTX;
  std::vector<Writer> writers;
  for (const WriteGrant& grant : write_grants(info.st_uid, info.st_gid, info.st_mode,
                                              directory.acl ? &*directory.acl : nullptr)) {
    Writer writer;
    writer.grant = grant;
    if (directory.above && sticky && !writer.owner()) continue;
    switch (grant.kind) {
      case WriteGrant::Kind::owner:
      case WriteGrant::Kind::user:
        writer.user = grant.id;
        break;
      case WriteGrant::Kind::owning_group:
      case WriteGrant::Kind::group: {
        const GroupFacts& group = accounts.group(grant.id);
        std::optional<uid_t> holder = group_holder(grant.id, group);
        writer.anyone = !holder;
        writer.user = holder.value_or(0);
        writer.accounts.assign(group.accounts.begin(), group.accounts.end());
        if (!group.listed) writer.unlisted_cause = group.unlisted_cause;
        break;
      }
      case WriteGrant::Kind::others:
        writer.anyone = true;
        break;
    }
    writers.push_back(std::move(writer));
  }
  return writers;
}

std::optional<Writer> other_writer(const DirectoryFacts& directory, uid_t user,
                                   AccountFacts& accounts) {
  for (Writer& writer : writers_of(directory, accounts)) {
    if (writer.anyone || (writer.user != 0 && writer.user != user)) {
      // The group's other accounts, for the words.
      std::erase_if(writer.accounts, [user](uid_t each) { return each == 0 || each == user; });
      return writer;
    }
  }
  return std::nullopt;
}

bool open_to_everyone(const DirectoryFacts& directory) {
  const struct stat& info = directory.status;
  if (!(info.st_mode & S_ISVTX)) return false;
  for (const WriteGrant& grant : write_grants(info.st_uid, info.st_gid, info.st_mode,
                                              directory.acl ? &*directory.acl : nullptr)) {
    if (grant.kind == WriteGrant::Kind::others) return true;
  }
  return false;
}

// A root run acts as the one user other than root who owns directories of
// the chain; a run of another user trusts no directory of a third's; the
// run goes on only where root and that user alone may write every
// directory of the chain.
OwnerVerdict judge_working_directory(const std::vector<DirectoryFacts>& chain, uid_t self,
                                     AccountFacts& accounts) {
  OwnerVerdict verdict;
  const std::string unknown = ", so whom the run would act as is not known";
  if (auto refusal = unreadable_in(chain, unknown)) {
    verdict.refusal = std::move(refusal);
    return verdict;
  }
  const std::string& path = chain.empty() ? std::string("/") : chain.front().path;
  std::vector<const DirectoryFacts*> owned;  // nearest first
  std::set<uid_t> owners;
  for (const DirectoryFacts& each : chain) {
    if (each.status.st_uid != 0 && owners.insert(each.status.st_uid).second) owned.push_back(&each);
  }
  std::string users;
  for (uid_t user : owners) users += (users.empty() ? "" : " and ") + user_words(user, accounts);
  auto runner = [&](uid_t user) {
    return user == 0 ? std::string("a run as root") : "a run as " + user_words(user, accounts);
  };
  std::set<uid_t> others = owners;
  others.erase(self);
  if (self != 0 && !others.empty()) {
    // Never run as the owner of a directory that others could have made.
    bool planted = false;
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
      planted = planted || (chain[i].status.st_uid != 0 && chain[i].status.st_uid != self &&
                            others_may_add_to(chain[i + 1], self, accounts));
    }
    verdict.refusal = Refusal{path, "it, or a directory above it, belongs to " + users + ", so " +
                                        runner(self) + " would read files for them; refused: " +
                                        (planted ? "remove it, or run it" : "run it as " + users +
                                                                                ", or") +
                                        " from a directory of your own"};
    return verdict;
  }
  if (self == 0 && owners.size() > 1) {
    verdict.refusal = Refusal{path, "it, or a directory above it, belongs to " + users +
                                        ", so no one user may be acted as; refused: give the "
                                        "directories to one user, or run it as that user"};
    return verdict;
  }
  const uid_t user = owners.empty() ? self : *owners.begin();
  for (const DirectoryFacts& each : chain) {
    std::optional<Writer> writer = other_writer(each, user, accounts);
    if (!writer) continue;
    // The mend changes only what the user, or root for a run root
    // started, owns.
    std::string mend;
    if (open_to_everyone(each)) {
      mend = "run it in a directory of the board's own";
    } else if (!writer->owner() && (each.status.st_uid == self || each.status.st_uid == user)) {
      mend = mend_words(*writer, each, accounts);
    } else {
      mend = "run it in a directory that only " + who_may(user, accounts) + " may write";
    }
    verdict.refusal = Refusal{each.path, writer_words(*writer, accounts) + ", so " + runner(user) +
                                             " would read and write files for other users there; "
                                             "refused: " + mend};
    return verdict;
  }
  verdict.user = user;
  if (user != self) verdict.owned = owned.front();
  return verdict;
}

// Root and the user alone may write the directory and every directory
// above it. The mend changes only what the user owns (or root, for a run
// root started), never a directory everyone may write, and never says to
// run as the owner of a directory that others could have made.
std::optional<Refusal> judge_output_directory(const std::vector<DirectoryFacts>& chain,
                                              uid_t user, bool started_by_root,
                                              AccountFacts& accounts) {
  if (auto refusal = unreadable_in(chain, "")) return refusal;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const DirectoryFacts& each = chain[i];
    std::optional<Writer> writer = other_writer(each, user, accounts);
    if (!writer) continue;
    const std::string elsewhere = "put the screens in a directory only " +
                                  who_may(user, accounts) + " may write";
    std::string mend;
    if (open_to_everyone(each)) {
      mend = "put the screens in a directory of the board's own";
    } else if (writer->owner()) {
      const bool planted = i + 1 < chain.size() && others_may_add_to(chain[i + 1], user, accounts);
      mend = planted ? "remove it, or put the screens in a directory of the board's own"
                     : "run it as " + user_words(writer->user, accounts) + ", or " + elsewhere;
    } else if (each.status.st_uid == user || (started_by_root && each.status.st_uid == 0)) {
      mend = mend_words(*writer, each, accounts);
    } else {
      mend = elsewhere;
    }
    return Refusal{each.path, writer_words(*writer, accounts) + ", so a run as " +
                                  who_may(user, accounts) +
                                  " would write files for other users there; refused: " + mend};
  }
  return std::nullopt;
}

// A link is followed only when root or the user owns it and nobody else
// may write the directory it stands in: nobody else could have put it
// there.
std::optional<Refusal> judge_link(const LinkFacts& link, uid_t user, AccountFacts& accounts,
                                  const std::string& mend) {
  const std::string not_followed =
      ", which the run does not follow" +
      (mend.empty() ? std::string("; refused: name the directory it leads to") : mend);
  if (link.owner != 0 && link.owner != user) {
    return Refusal{link.path, "a symbolic link that belongs to " +
                                  user_words(link.owner, accounts) + not_followed};
  }
  if (link.holder.acl_error != 0) return unreadable_acl(link.holder, "");
  DirectoryFacts holder = link.holder;
  holder.above = false;
  if (std::optional<Writer> writer = other_writer(holder, user, accounts)) {
    return Refusal{link.path, "a symbolic link in " + holder.path + ", where " +
                                  writer_words(*writer, accounts) + not_followed};
  }
  return std::nullopt;
}

// A uid without an account takes no supplementary group, and its
// directory's group only where that group is nobody's: not root's, in no
// entry of the group database, had by no account.
BecomePlan plan_becoming(uid_t user, const DirectoryFacts& owned,
                         std::optional<gid_t> primary_group, AccountFacts& accounts) {
  BecomePlan plan;
  plan.name = accounts.user_name(user);
  if (plan.name) {
    plan.group = primary_group.value_or(owned.status.st_gid);
    return plan;
  }
  const gid_t group = owned.status.st_gid;
  plan.group = group;
  const GroupFacts& facts = accounts.group(group);
  std::string whose;
  if (group == 0) {
    whose = "root's";
  } else if (!facts.listed) {
    whose = "perhaps somebody's (its accounts could not all be listed: " + facts.unlisted_cause +
            ")";
  } else if (!facts.accounts.empty()) {
    whose = "had by " +
            some_users(std::vector<uid_t>(facts.accounts.begin(), facts.accounts.end()), accounts);
  } else if (!facts.name.empty()) {
    whose = "in the group database";
  } else {
    return plan;  // nobody's
  }
  plan.refusal = Refusal{owned.path, "it belongs to uid " + std::to_string(user) +
                                         ", which has no account, and its group " +
                                         group_words(group, accounts) + " is " + whose +
                                         ", so a run as that uid would read and write that "
                                         "group's files; refused: make an account for uid " +
                                         std::to_string(user) + ", or give the directory to one "
                                         "(chown USER:GROUP " + shell_word(owned.path) + ")"};
  return plan;
}

// Root is given up for good only when the process is the user and root
// cannot be had back.
std::optional<Refusal> judge_given_up(uid_t user, uid_t effective, bool root_regained,
                                      const std::string& path, AccountFacts& accounts) {
  if (effective == user && !root_regained) return std::nullopt;
  return Refusal{path, "could not act as its owner " + user_words(user, accounts) + " (" +
                           std::strerror(EPERM) + "); refused: run it as that user"};
}

// In a directory others may write, another letter case of the name is
// taken only from an entry of root's or the user's, and only when one
// such entry matches; elsewhere the lowest in byte order, so the choice
// never varies.
NameChoice choose_letter_case(const DirectoryFacts& directory,
                              const std::vector<NameVariant>& variants, uid_t user,
                              AccountFacts& accounts) {
  NameChoice choice;
  if (variants.empty()) return choice;
  const bool shared = directory.acl_error != 0 || others_may_add_to(directory, user, accounts);
  std::vector<const NameVariant*> taken;
  for (const NameVariant& variant : variants) {
    if (!shared || variant.owner == 0 || variant.owner == user) taken.push_back(&variant);
  }
  if (taken.empty()) return choice;
  std::sort(taken.begin(), taken.end(),
            [](const NameVariant* a, const NameVariant* b) { return a->name < b->name; });
  if (shared && taken.size() > 1) {
    choice.refusal =
        Refusal{directory.path, "both " + taken[0]->name + " and " + taken[1]->name +
                          " stand there for one name in other letter cases, and others may "
                          "write it; refused: remove one, or put the screens in a directory of "
                          "the board's own"};
    return choice;
  }
  choice.name = taken.front()->name;
  return choice;
}

// A source is read only where nobody but root and the user could have put
// another file at its name: root and the user alone may write the
// directories above it, and the one it stands in, unless that one is
// sticky and the source is a file of root's or the user's with no other
// name, which only they may move.
std::string import_source_mend(const std::string& source) {
  return "; refused: give it on standard input (tarnivello --import - < " + shell_word(source) +
         ")";
}

std::optional<Refusal> judge_import_source(const std::string& source,
                                           const std::vector<DirectoryFacts>& chain,
                                           const SourceFacts& file, uid_t user,
                                           AccountFacts& accounts) {
  if (auto refusal = unreadable_in(chain, "")) return refusal;
  const std::string mend = import_source_mend(source);
  const std::string reader = ", so a run as " + who_may(user, accounts);
  for (std::size_t i = 0; i < chain.size(); ++i) {
    DirectoryFacts each = chain[i];
    const bool sticky_holder = i == 0 && (each.status.st_mode & S_ISVTX);
    if (sticky_holder) each.above = true;  // only its owner may move what others own
    if (std::optional<Writer> writer = other_writer(each, user, accounts)) {
      return Refusal{each.path, writer_words(*writer, accounts) + reader +
                                    " would read a file that others may put there" + mend};
    }
    if (!sticky_holder || !others_may_add_to(chain[i], user, accounts)) continue;
    if (file.owner != 0 && file.owner != user) {
      return Refusal{file.path, "it belongs to " + user_words(file.owner, accounts) + " in " +
                                    each.path + ", where others may make names" + reader +
                                    " would read it for them" + mend};
    }
    if (file.links != 1) {
      return Refusal{file.path, "it has " + std::to_string(file.links) + " names, in " +
                                    each.path + ", where others may make names" + reader +
                                    " could read another file through one" + mend};
    }
  }
  return std::nullopt;
}

// A directory root started the run for that the user may not write is
// given to the user; their own directory they may mend themselves.
std::optional<std::string> handover_mend(uid_t user, const struct stat& directory,
                                         const std::string& path, AccountFacts& accounts) {
  std::optional<std::string> name = accounts.user_name(user);
  if (user == 0 || directory.st_uid == user || !name) return std::nullopt;
  return "chown " + *name + " " + shell_word(path);
}

std::string user_words(uid_t user, AccountFacts& accounts) {
  std::optional<std::string> name = accounts.user_name(user);
  return !name ? "uid " + std::to_string(user) : *name + " (uid " + std::to_string(user) + ")";
}

std::string group_words(gid_t group, AccountFacts& accounts) {
  const std::string& name = accounts.group(group).name;
  return name.empty() ? "gid " + std::to_string(group)
                      : name + " (gid " + std::to_string(group) + ")";
}

std::string writer_words(const Writer& writer, AccountFacts& accounts) {
  const std::uint32_t id = writer.grant.id;
  // A group that one account alone has is that account; of a group of
  // several, up to three of the others are named.
  std::string whose;
  if (!writer.unlisted_cause.empty()) {
    whose = ", whose accounts could not all be listed (" + writer.unlisted_cause + "),";
  } else if (!writer.anyone && writer.user != 0) {
    whose = ", which only " + user_words(writer.user, accounts) + " has,";
  }
  std::string also;
  if (writer.anyone && writer.unlisted_cause.empty() && !writer.accounts.empty()) {
    also = " (" + some_users(writer.accounts, accounts) + (writer.accounts.size() == 1 ? " has" : " have") +
           " it)";
  }
  switch (writer.grant.kind) {
    case WriteGrant::Kind::owner:
      return "it belongs to " + user_words(id, accounts);
    case WriteGrant::Kind::user:
      return "its ACL lets " + user_words(id, accounts) + " write it";
    case WriteGrant::Kind::owning_group:
      return "its group " + group_words(id, accounts) + whose + " may write it" + also;
    case WriteGrant::Kind::group:
      return "the group " + group_words(id, accounts) + " of its ACL" + whose + " may write it" +
             also;
    case WriteGrant::Kind::others:
      break;
  }
  return "everyone may write it";
}

std::string shell_word(const std::string& path) {
  bool plain = !path.empty();
  for (char c : path) {
    bool fine = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                std::string_view("/._-+:@,").find(c) != std::string_view::npos;
    plain = plain && fine;
  }
  if (plain) return path;
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace tarnivello::platform
