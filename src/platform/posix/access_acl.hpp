#pragma once
// A file's access ACL (system.posix_acl_access) as the kernel hands it
// out, and who its mode and that ACL let write it. Pure: no system calls,
// so the reading is tested and fuzzed on bytes alone.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tarnivello::platform {

inline constexpr char access_acl_name[] = "system.posix_acl_access";

struct AclEntry {
  enum class Tag : std::uint16_t {
    owner = 0x01,
    user = 0x02,  // a named user
    owning_group = 0x04,
    group = 0x08,  // a named group
    mask = 0x10,
    others = 0x20,
  };
  static constexpr std::uint16_t read = 4, write = 2, execute = 1;

  Tag tag = Tag::others;
  std::uint16_t permissions = 0;
  std::uint32_t id = 0;  // the uid or gid of a named entry
};

// The entries of the attribute's value: a version (2), then eight bytes an
// entry (tag, permissions, id), little-endian. Nothing when the value is
// not a whole, valid ACL: an unknown version or tag, permission bits
// beyond rwx, an owner, owning group or others entry missing or doubled,
// two masks, named entries without a mask, or one id named twice.
std::optional<std::vector<AclEntry>> parse_access_acl(std::string_view value);

// One way a file may be written.
struct WriteGrant {
  enum class Kind { owner, owning_group, user, group, others };
  Kind kind = Kind::others;
  std::uint32_t id = 0;  // the uid or gid; 0 for others

  bool operator==(const WriteGrant&) const = default;
};

// Who may write a file of that owner, group and mode with that ACL
// (nullptr: it has none): its owner always, who may change the mode,
// everyone where others may write, then every entry whose permissions
// grant writing, the owning group and named users and groups as the mask
// lets them, in the ACL's order.
std::vector<WriteGrant> write_grants(uid_t owner, gid_t group, mode_t mode,
                                     const std::vector<AclEntry>* acl);

}  // namespace tarnivello::platform
