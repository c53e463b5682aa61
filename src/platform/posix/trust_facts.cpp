#include "platform/posix/trust_facts.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "platform/posix/acl_attribute.hpp"
#include "platform/posix/descriptor.hpp"
#include "platform/posix/interrupted_calls.hpp"
#include "platform/posix/path_resolution.hpp"

namespace tarnivello::platform {

namespace {

// Big enough for the account and group entries of a large site; grown
// where an entry needs more.
constexpr std::size_t entry_buffer = 64 * 1024;

bool no_entry(int error_number) {
  return error_number == 0 || error_number == ENOENT || error_number == ESRCH;
}

// Calls look_up(buffer) again with a larger buffer while it says ERANGE.
template <class LookUp>
int with_buffer(LookUp&& look_up) {
  std::vector<char> buffer(entry_buffer);
  for (;;) {
    int error_number = look_up(buffer);
    if (error_number != ERANGE || buffer.size() > 64 * entry_buffer) return error_number;
    buffer.resize(buffer.size() * 2);
  }
}

struct Listed {
  uid_t uid;
  gid_t group;
};

// Every account of the password database, by name; 0, or errno.
int list_accounts(std::map<std::string, Listed>& accounts) {
  accounts.clear();
  ::setpwent();
  int error_number = with_buffer([&](std::vector<char>& buffer) {
    for (;;) {
      struct passwd entry {};
      struct passwd* found = nullptr;
      int error = ::getpwent_r(&entry, buffer.data(), buffer.size(), &found);
      if (error == ENOENT || (error == 0 && !found)) return 0;
      if (error != 0) return error;
      accounts.emplace(found->pw_name, Listed{found->pw_uid, found->pw_gid});
    }
  });
  ::endpwent();
  return error_number;
}

}  // namespace

const SystemAccounts::Account& SystemAccounts::account(uid_t user) {
  if (auto found = accounts_.find(user); found != accounts_.end()) return found->second;
  Account account;
  account.error_number = with_buffer([&](std::vector<char>& buffer) {
    struct passwd entry {};
    struct passwd* result = nullptr;
    int error = ::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &result);
    if (error == 0 && result) {
      account.name = result->pw_name;
      account.group = result->pw_gid;
    }
    return no_entry(error) ? 0 : error;
  });
  return accounts_.emplace(user, std::move(account)).first->second;
}

std::optional<std::string> SystemAccounts::user_name(uid_t user) { return account(user).name; }

int SystemAccounts::primary_group(uid_t user, std::optional<gid_t>& group) {
  const Account& found = account(user);
  group.reset();
  if (found.name) group = found.group;
  return found.error_number;
}

namespace {

// Every entry of the group database with the gid (groupadd -o makes
// several): their members, and whether the entry named (as a look-up by
// number found it; empty for none) is among them. 0, or errno.
int list_group_entries(gid_t gid, const std::string& name, std::set<std::string>& members,
                       bool& has_named) {
  has_named = name.empty();
  ::setgrent();
  int error_number = with_buffer([&](std::vector<char>& buffer) {
    for (;;) {
      struct group entry {};
      struct group* result = nullptr;
      int error = ::getgrent_r(&entry, buffer.data(), buffer.size(), &result);
      if (error == ENOENT || (error == 0 && !result)) return 0;
      if (error != 0) return error;
      if (result->gr_gid != gid) continue;
      has_named = has_named || name == result->gr_name;
      for (char** member = result->gr_mem; member && *member; ++member) members.insert(*member);
    }
  });
  ::endgrent();
  return error_number;
}

}  // namespace

const GroupFacts& SystemAccounts::group(gid_t gid) {
  if (auto found = groups_.find(gid); found != groups_.end()) return found->second;
  GroupFacts facts;
  auto unlisted = [&facts](const std::string& cause) {
    if (facts.listed) facts.unlisted_cause = cause;
    facts.listed = false;
  };
  // The entry a look-up by number finds, which the listing must hold too.
  int error_number = with_buffer([&](std::vector<char>& buffer) {
    struct group entry {};
    struct group* result = nullptr;
    int error = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &result);
    if (error == 0 && result) facts.name = result->gr_name;
    return no_entry(error) ? 0 : error;
  });
  if (error_number != 0) unlisted(std::string("the group database: ") + std::strerror(error_number));
  std::set<std::string> members;
  bool listed_by_number = false;
  error_number = list_group_entries(gid, facts.name, members, listed_by_number);
  if (error_number != 0) {
    unlisted(std::string("the group database: ") + std::strerror(error_number));
  } else if (!listed_by_number) {
    unlisted("the group database cannot be listed whole");
  }
  // The accounts: the members that have one, and every account whose
  // primary group it is.
  std::map<std::string, Listed> accounts;
  if (error_number = list_accounts(accounts); error_number != 0) {
    unlisted(std::string("the password database: ") + std::strerror(error_number));
  }
  for (const auto& [name, account] : accounts) {
    if (account.group == gid) facts.accounts.insert(account.uid);
  }
  for (const std::string& member : members) {
    if (auto listed = accounts.find(member); listed != accounts.end()) {
      facts.accounts.insert(listed->second.uid);
      continue;
    }
    // Not listed: no account, or one of a source that cannot be listed,
    // which may hold others whose primary group it is.
    int error = with_buffer([&](std::vector<char>& buffer) {
      struct passwd entry {};
      struct passwd* found = nullptr;
      int result = ::getpwnam_r(member.c_str(), &entry, buffer.data(), buffer.size(), &found);
      if (result == 0 && found) {
        facts.accounts.insert(found->pw_uid);
        unlisted("the password database cannot be listed whole");
      }
      return no_entry(result) ? 0 : result;
    });
    if (error != 0) unlisted(std::string("the password database: ") + std::strerror(error));
  }
  return groups_.emplace(gid, std::move(facts)).first->second;
}

int gather_directory(int directory, const std::string& path, bool above, DirectoryFacts& facts,
                     const struct stat* known) {
  facts = DirectoryFacts{};
  facts.path = path;
  facts.above = above;
  if (known) {
    facts.status = *known;
  } else if (::fstat(directory, &facts.status) != 0) {
    return errno;
  }
  // The mode's group bits are the ACL's mask where it has one (its owning
  // group's entry where it has none), as the kernel keeps them: without
  // write there, no entry but the owner's and others' (the mode's other
  // bits) grants it, and the ACL has nothing more to tell.
  if (facts.status.st_mode & S_IWGRP) {
    std::string value;
    facts.acl_error = read_access_acl(directory, value);
    if (facts.acl_error == 0 && !value.empty()) {
      facts.acl = parse_access_acl(value);
      if (!facts.acl) facts.acl_error = EBADMSG;  // an ACL this run cannot read is none to trust
    }
  }
  return 0;
}

int gather_chain(int directory, const std::string& path, const struct stat& status,
                 std::vector<DirectoryFacts>& chain, std::string& failed,
                 const CheckedDirectories* checked, int parent_given) {
  chain.clear();
  int current = directory;
  Descriptor opened_current;  // current, where it was opened here
  std::string current_path = path;
  auto done = [&](int error_number) {
    if (error_number != 0) failed = current_path;
    return error_number;
  };
  struct stat here = status;
  if (checked && checked->passed(here, false)) return done(0);
  for (bool above = false;; above = true) {
    DirectoryFacts found;
    if (int error_number = gather_directory(current, current_path, above, found, &here);
        error_number != 0) {
      return done(error_number);
    }
    chain.push_back(std::move(found));
    int parent = !above ? parent_given : -1;
    Descriptor opened_parent;
    if (parent < 0) {
      // Readable where it may be read, so that its ACL is read from it.
      opened_parent.reset(open_at_retrying(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!opened_parent && errno == EACCES) {
        opened_parent.reset(open_at_retrying(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      }
      if (!opened_parent) return done(errno);
      parent = opened_parent.get();
    }
    struct stat there {};
    if (::fstat(parent, &there) != 0) return done(errno);
    // The root; or a directory found before to pass, with all above it,
    // which nobody but root and the user could have changed since.
    if ((here.st_dev == there.st_dev && here.st_ino == there.st_ino) ||
        (checked && checked->passed(there, true))) {
      return done(0);
    }
    opened_current = std::move(opened_parent);
    current = parent;
    current_path = parent_of(current_path);
    here = there;
  }
}

std::optional<std::string> system_handover_mend(uid_t user, const struct stat& directory,
                                                const std::string& path) {
  SystemAccounts accounts;
  return handover_mend(user, directory, path, accounts);
}

bool of_the_kernel(int directory) {
  struct statfs system {};
  return ::fstatfs(directory, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

std::vector<NameVariant> gather_name_variants(int directory, const std::string& name,
                                              ListFrom from) {
  std::vector<std::string> names;
  int error_number = list_directory(directory, from, [&](const char* entry) {
    if (same_ignoring_case(name, entry) && name != entry) names.emplace_back(entry);
    return true;
  });
  std::vector<NameVariant> variants;
  if (error_number != 0) return variants;
  for (const std::string& each : names) {
    struct stat info {};
    if (::fstatat(directory, each.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      variants.push_back({each, info.st_uid});
    }
  }
  return variants;
}

}  // namespace tarnivello::platform
