/*
 * Turns the raw bytes of an access ACL into entries, and entries or plain mode bits into the list
 * of who may write. Parsing checks the size and version first, then each entry by itself, and last
 * the counts that need the whole list. The grants are worked out from entries as they stand,
 * without checking them again, so they rely on an ACL that has at most one mask.
 */
#include "platform/posix/access_acl.hpp"

#include <sys/stat.h>

#include <set>
#include <utility>

namespace tarnivello::platform {

namespace {

constexpr std::uint32_t acl_version = 2;
constexpr std::size_t header_size = 4, entry_size = 8;

// Goes from the last byte to the first, so the lowest byte ends up lowest: FE FF 00 00 gives
// 0xFFFE, 65534. The caller makes sure that at + size lies within the bytes.
std::uint32_t little_endian(std::string_view bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

bool known(AclEntry::Tag tag) {
  using enum AclEntry::Tag;
  for (AclEntry::Tag each : {owner, user, owning_group, group, mask, others}) {
    if (tag == each) return true;
  }
  return false;
}

}  // namespace

std::optional<std::vector<AclEntry>> parse_access_acl(std::string_view value) {
  // The size is tested first: it keeps the subtraction from wrapping and the version read within
  // the bytes. 44 bytes are 4 + 5 * 8, five entries.
  if (value.size() < header_size || (value.size() - header_size) % entry_size != 0 ||
      little_endian(value, 0, 4) != acl_version) {
    return std::nullopt;
  }
  std::vector<AclEntry> entries;
  int owners = 0, owning_groups = 0, others = 0, masks = 0;
  // Keyed by tag and id together, so user 50 and group 50 do not collide.
  std::set<std::pair<AclEntry::Tag, std::uint32_t>> named;
  for (std::size_t at = header_size; at < value.size(); at += entry_size) {
    AclEntry entry;
    entry.tag = static_cast<AclEntry::Tag>(little_endian(value, at, 2));
    entry.permissions = static_cast<std::uint16_t>(little_endian(value, at + 2, 2));
    entry.id = little_endian(value, at + 4, 4);
    if (!known(entry.tag) || (entry.permissions & ~7u) != 0) return std::nullopt;
    switch (entry.tag) {
      case AclEntry::Tag::owner: ++owners; break;
      case AclEntry::Tag::owning_group: ++owning_groups; break;
      case AclEntry::Tag::others: ++others; break;
      case AclEntry::Tag::mask: ++masks; break;
      case AclEntry::Tag::user:
      case AclEntry::Tag::group:
        if (!named.insert({entry.tag, entry.id}).second) return std::nullopt;
        break;
    }
    entries.push_back(entry);
  }
  if (owners != 1 || owning_groups != 1 || others != 1 || masks > 1 ||
      (!named.empty() && masks == 0)) {
    return std::nullopt;
  }
  return entries;
}

std::vector<WriteGrant> write_grants(uid_t owner, gid_t group, mode_t mode,
                                     const std::vector<AclEntry>* acl) {
  using Kind = WriteGrant::Kind;
  std::vector<WriteGrant> grants{{Kind::owner, owner}};
  // The mode is read only without an ACL; with one, the entries alone decide.
  if (!acl) {
    if (mode & S_IWOTH) grants.push_back({Kind::others, 0});
    if (mode & S_IWGRP) grants.push_back({Kind::owning_group, group});
    return grants;
  }
  // Starts at rwx, so an ACL without a mask limits nothing. The mask needs a pass of its own
  // because it may come after the entries it limits: a user's 7 under mask 5 leaves 5, which lacks
  // the write bit 2.
  std::uint16_t mask = 7;
  for (const AclEntry& entry : *acl) {
    if (entry.tag == AclEntry::Tag::mask) mask = entry.permissions;
    // Everyone first, the widest grant; never masked.
    if (entry.tag == AclEntry::Tag::others && (entry.permissions & AclEntry::write)) {
      grants.push_back({Kind::others, 0});
    }
  }
  for (const AclEntry& entry : *acl) {
    std::uint16_t masked = entry.permissions & mask;
    switch (entry.tag) {
      case AclEntry::Tag::owning_group:
        if (masked & AclEntry::write) grants.push_back({Kind::owning_group, group});
        break;
      case AclEntry::Tag::user:
        if (masked & AclEntry::write) grants.push_back({Kind::user, entry.id});
        break;
      case AclEntry::Tag::group:
        if (masked & AclEntry::write) grants.push_back({Kind::group, entry.id});
        break;
      case AclEntry::Tag::others:
      case AclEntry::Tag::owner:
      case AclEntry::Tag::mask:
        break;
    }
  }
  return grants;
}

}  // namespace tarnivello::platform
