#include "platform/posix/directory_writers.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <vector>

#include "platform/posix/access_acl.hpp"
#include "platform/posix/acl_attribute.hpp"
#include "platform/posix/interrupted_calls.hpp"
#include "platform/posix/path_resolution.hpp"

namespace tarnivello::platform {

namespace {

// Big enough for the account and group entries of a large site.
constexpr std::size_t entry_buffer = 64 * 1024;

std::string account_name(uid_t user) {
  std::string name;
  bool found = false;
  gid_t group = 0;
  if (account_of(user, found, name, group) != 0 || !found) return std::to_string(user);
  return name;
}

std::string group_name(gid_t group) {
  std::vector<char> buffer(entry_buffer);
  struct group entry {};
  struct group* result = nullptr;
  if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &result) != 0 || !result) {
    return std::to_string(group);
  }
  return result->gr_name;
}

// Whom a group stands for: root, one account, or anyone (nothing).
int group_holder(gid_t group, std::optional<uid_t>& holder) {
  holder.reset();
  if (group == 0) {
    holder = 0;
    return 0;
  }
  std::set<uid_t> accounts;
  bool has_entry = false;
  if (int error_number = accounts_of_group(group, accounts, has_entry); error_number != 0) {
    return error_number;
  }
  if (accounts.size() == 1) holder = *accounts.begin();
  return 0;
}

}  // namespace

int account_of(uid_t user, bool& found, std::string& name, gid_t& group) {
  std::vector<char> buffer(entry_buffer);
  struct passwd entry {};
  struct passwd* result = nullptr;
  int error_number = ::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &result);
  found = error_number == 0 && result;
  if (found) {
    name = result->pw_name;
    group = result->pw_gid;
    return 0;
  }
  // No entry: 0, or one of the numbers some look-ups give for it.
  return error_number == ENOENT || error_number == ESRCH ? 0 : error_number;
}

int accounts_of_group(gid_t group, std::set<uid_t>& accounts, bool& has_entry) {
  accounts.clear();
  std::vector<char> buffer(entry_buffer);
  struct group entry {};
  struct group* result = nullptr;
  int error_number = ::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &result);
  if (error_number != 0 && error_number != ENOENT && error_number != ESRCH) return error_number;
  has_entry = error_number == 0 && result;
  std::vector<std::string> members;
  if (has_entry) {
    for (char** member = result->gr_mem; member && *member; ++member) members.emplace_back(*member);
  }
  for (const std::string& member : members) {
    struct passwd account {};
    struct passwd* found = nullptr;
    error_number = ::getpwnam_r(member.c_str(), &account, buffer.data(), buffer.size(), &found);
    if (error_number != 0 && error_number != ENOENT && error_number != ESRCH) return error_number;
    if (error_number == 0 && found) accounts.insert(found->pw_uid);
    // A member without an account is nobody who could log in.
  }
  // Every account whose primary group it is.
  ::setpwent();
  for (;;) {
    struct passwd account {};
    struct passwd* found = nullptr;
    error_number = ::getpwent_r(&account, buffer.data(), buffer.size(), &found);
    if (error_number != 0 || !found) break;
    if (found->pw_gid == group) accounts.insert(found->pw_uid);
  }
  ::endpwent();
  return error_number == 0 || error_number == ENOENT ? 0 : error_number;
}

std::string user_words(uid_t user) {
  std::string name = account_name(user);
  return name == std::to_string(user) ? "uid " + name
                                      : name + " (uid " + std::to_string(user) + ")";
}

std::string group_words(gid_t group) {
  std::string name = group_name(group);
  return name == std::to_string(group) ? "gid " + name
                                       : name + " (gid " + std::to_string(group) + ")";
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

int directory_writers(int directory, const std::string& path, bool above,
                      DirectoryWriters& found, const struct stat* known) {
  found = DirectoryWriters{};
  found.path = path;
  found.above = above;
  struct stat info {};
  if (known) {
    info = *known;
  } else if (::fstat(directory, &info) != 0) {
    return errno;
  }
  found.status = info;
  found.owner = info.st_uid;
  found.group = info.st_gid;
  // The mode's group bits are the ACL's mask where it has one (its owning
  // group's entry where it has none), as the kernel keeps them: without
  // write there, no entry but the owner's and others' (the mode's other
  // bits) grants it, and the ACL has nothing more to tell.
  std::optional<std::vector<AclEntry>> acl;
  if (info.st_mode & S_IWGRP) {
    std::string value;
    if (int error_number = read_access_acl(directory, value); error_number != 0) return error_number;
    if (!value.empty()) {
      acl = parse_access_acl(value);
      if (!acl) return EBADMSG;  // an ACL this run cannot read is none it may trust
    }
  }
  std::vector<WriteGrant> grants =
      write_grants(info.st_uid, info.st_gid, info.st_mode, acl ? &*acl : nullptr);
  const bool sticky = info.st_mode & S_ISVTX;
  for (const WriteGrant& grant : grants) {
    Writer writer;
    writer.grant = grant;
    switch (grant.kind) {
      case WriteGrant::Kind::owner:
      case WriteGrant::Kind::user:
        writer.user = grant.id;
        break;
      case WriteGrant::Kind::owning_group:
      case WriteGrant::Kind::group: {
        std::optional<uid_t> holder;
        if (int error_number = group_holder(grant.id, holder); error_number != 0) {
          return error_number;
        }
        writer.anyone = !holder;
        writer.user = holder.value_or(0);
        break;
      }
      case WriteGrant::Kind::others:
        writer.anyone = true;
        found.open_to_everyone = sticky;
        break;
    }
    // Above the directory a sticky bit leaves its owner alone to rename
    // what it holds.
    if (above && sticky && !writer.owner()) continue;
    found.writers.push_back(writer);
  }
  return 0;
}

std::string writer_words(const Writer& writer) {
  const std::uint32_t id = writer.grant.id;
  // A group that one account alone has is that account.
  std::string whose = writer.anyone || writer.user == 0
                          ? std::string()
                          : ", which only " + user_words(writer.user) + " has,";
  switch (writer.grant.kind) {
    case WriteGrant::Kind::owner:
      return "it belongs to " + user_words(id);
    case WriteGrant::Kind::user:
      return "its ACL lets " + user_words(id) + " write it";
    case WriteGrant::Kind::owning_group:
      return "its group " + group_words(id) + whose + " may write it";
    case WriteGrant::Kind::group:
      return "the group " + group_words(id) + " of its ACL" + whose + " may write it";
    case WriteGrant::Kind::others:
      break;
  }
  return "everyone may write it";
}

std::string mend_words(const Writer& writer, const DirectoryWriters& directory) {
  const std::string where = " " + shell_word(directory.path);
  switch (writer.grant.kind) {
    case WriteGrant::Kind::owner:
      return {};
    case WriteGrant::Kind::user:
      return "setfacl -x u:" + account_name(writer.grant.id) + where;
    case WriteGrant::Kind::owning_group:
      return "chmod g-w" + where;
    case WriteGrant::Kind::group:
      return "setfacl -x g:" + group_name(writer.grant.id) + where;
    case WriteGrant::Kind::others:
      break;
  }
  return "chmod o-w" + where;
}

int writers_up_to_the_root(int directory, const std::string& path, const struct stat& status,
                           std::vector<DirectoryWriters>& chain, std::string& failed,
                           const CheckedDirectories* checked, int parent_given) {
  chain.clear();
  int current = directory;
  std::string current_path = path;
  // Only what was opened here is closed here.
  auto let_go = [&](int descriptor) {
    if (descriptor != directory && descriptor != parent_given) ::close(descriptor);
  };
  auto done = [&](int error_number) {
    let_go(current);
    if (error_number != 0) failed = current_path;
    return error_number;
  };
  struct stat here = status;
  if (checked && checked->passed(here, false)) return done(0);
  for (bool above = false;; above = true) {
    DirectoryWriters found;
    if (int error_number = directory_writers(current, current_path, above, found, &here);
        error_number != 0) {
      return done(error_number);
    }
    chain.push_back(std::move(found));
    int parent = !above ? parent_given : -1;
    if (parent < 0) {
      // Readable where it may be read, so that its ACL is read from it.
      parent = open_at_retrying(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (parent < 0 && errno == EACCES) {
        parent = open_at_retrying(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
      }
      if (parent < 0) return done(errno);
    }
    struct stat there {};
    if (::fstat(parent, &there) != 0) {
      int error_number = errno;
      let_go(parent);
      return done(error_number);
    }
    // The root; or a directory found before to pass, with all above it,
    // which nobody but root and the user could have changed since.
    if ((here.st_dev == there.st_dev && here.st_ino == there.st_ino) ||
        (checked && checked->passed(there, true))) {
      let_go(parent);
      return done(0);
    }
    let_go(current);
    current = parent;
    current_path = parent_of(current_path);
    here = there;
  }
}

const Writer* other_writer(const DirectoryWriters& directory, uid_t user) {
  for (const Writer& writer : directory.writers) {
    if (writer.anyone || (writer.user != 0 && writer.user != user)) return &writer;
  }
  return nullptr;
}

}  // namespace tarnivello::platform
