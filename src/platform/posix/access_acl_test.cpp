/*
 * Checks the ACL reader and the list of writers, mostly on attribute values built in memory, so no
 * file or file system support is needed. One helper puts the entries a case is about into an
 * otherwise complete ACL, and another writes entries out as the bytes the parser takes. The tests
 * cover one value spelled out byte by byte, the values that must be refused, and the writers that
 * come from a mode with or without an ACL. The order of the writers counts, since whole vectors
 * are compared.
 */
#include "platform/posix/access_acl.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnivello::platform {
namespace {

using Tag = AclEntry::Tag;
using Kind = WriteGrant::Kind;
// The parser stores this id like any other; the grants of owner and owning group take their ids
// from the file's own owner and group instead.
constexpr std::uint32_t none = 0xFFFFFFFF;  // the id of an entry that names nobody

// The attribute's value, as the kernel gives it.
std::string value_of(const std::vector<AclEntry>& entries, std::uint32_t version = 2) {
  std::string bytes;
  auto put = [&](std::uint32_t value, int size) {
    // Lowest byte first, the reverse of the parser's loop: version 2 in four bytes becomes 02 00
    // 00 00.
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put(version, 4);
  for (const AclEntry& entry : entries) {
    put(static_cast<std::uint16_t>(entry.tag), 2);
    put(entry.permissions, 2);
    put(entry.id, 4);
  }
  return bytes;
}

// owner rwx, group r-x, others r-x, with what is between.
std::vector<AclEntry> acl_with(std::vector<AclEntry> named, std::uint16_t group = 5,
                               std::uint16_t others = 5) {
  // No mask is added here: a case that names users or groups must pass one along with them, or the
  // parser refuses the value. This is how the rows without a mask are made.
  std::vector<AclEntry> entries{{Tag::owner, 7, none}, {Tag::owning_group, group, none}};
  entries.insert(entries.end(), named.begin(), named.end());
  entries.push_back({Tag::others, others, none});
  return entries;
}

// The value's length is given as 44, 4 + 5 * 8, because it holds NUL bytes that would otherwise
// end the string early.
TEST(AccessAcl, ReadsWhatSetfaclLeaves) {
  // `setfacl -m u:nobody:rwx` on a 0755 directory, as getxattr gives it.
  const std::string seen("\x02\x00\x00\x00" "\x01\x00\x07\x00\xff\xff\xff\xff"
                         "\x02\x00\x07\x00\xfe\xff\x00\x00" "\x04\x00\x05\x00\xff\xff\xff\xff"
                         "\x10\x00\x07\x00\xff\xff\xff\xff" "\x20\x00\x05\x00\xff\xff\xff\xff",
                         44);
  auto entries = parse_access_acl(seen);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 5u);
  EXPECT_EQ((*entries)[1].tag, Tag::user);
  EXPECT_EQ((*entries)[1].permissions, 7);
  EXPECT_EQ((*entries)[1].id, 65534u);
  EXPECT_EQ((*entries)[3].tag, Tag::mask);
  // The mode's group write bit is set, yet the owning group is no writer: its own entry is 5, and
  // 5 under mask 7 still lacks write. The named user has 7 and keeps it.
  EXPECT_EQ(write_grants(0, 0, 040775, &*entries),
            (std::vector<WriteGrant>{{Kind::owner, 0}, {Kind::user, 65534}}));
}

TEST(AccessAcl, RefusesWhatIsNoWholeValidAcl) {
  const std::vector<AclEntry> mask{{Tag::mask, 7, none}};
  struct Case {
    const char* what;
    std::string value;
  };
  // Each row is meant to break one rule. The header alone has a valid size, with no bytes left for
  // entries, and fails only on the count of owners. The entry cut short keeps 27 of 28 bytes, and
  // the 23 after the header do not divide by 8. Permissions of 8 | 5 are 13, which has a bit above
  // rwx.
  const Case cases[] = {
      {"empty", ""},
      {"a header cut short", std::string("\x02\x00\x00", 3)},
      {"a header alone", value_of({})},
      {"an entry cut short", value_of(acl_with({})).substr(0, 4 + 8 * 3 - 1)},
      {"another version", value_of(acl_with({}), 1)},
      {"an unknown tag", value_of(acl_with({{static_cast<Tag>(0x40), 7, none}}))},
      {"permission bits beyond rwx", value_of(acl_with({}, 8 | 5))},
      {"no owner entry", value_of({{Tag::owning_group, 5, none}, {Tag::others, 5, none}})},
      {"no others entry",
       value_of({{Tag::owner, 7, none}, {Tag::owning_group, 5, none}})},
      {"two owning groups", value_of(acl_with({{Tag::owning_group, 7, none}}))},
      {"two masks", value_of(acl_with({{Tag::mask, 7, none}, {Tag::mask, 5, none}}))},
      {"a named user without a mask", value_of(acl_with({{Tag::user, 7, 1001}}))},
      {"a named group without a mask", value_of(acl_with({{Tag::group, 7, 50}}))},
      {"one user named twice",
       value_of(acl_with({{Tag::user, 5, 1001}, {Tag::user, 7, 1001}, {Tag::mask, 7, none}}))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(parse_access_acl(c.value).has_value());
  }
  // A user and a group of the same number are two entries.
  EXPECT_TRUE(parse_access_acl(value_of(acl_with(
                                   {{Tag::user, 7, 50}, {Tag::group, 7, 50}, {Tag::mask, 7, none}})))
                  .has_value());
}

TEST(AccessAcl, WritersAreTheOwnerAndWhatTheMaskLetsWrite) {
  constexpr uid_t owner = 1001;
  constexpr gid_t group = 1002;
  struct Case {
    const char* what;
    mode_t mode;
    // Without a value the file has no ACL, and write_grants gets nullptr.
    std::optional<std::vector<AclEntry>> acl;
    std::vector<WriteGrant> writers;
  };
  // Mask 6 in the row of named groups shows the bits at work: 7 & 6 is 6, which may write, while 5
  // & 6 is 4, which may not. Where the mask is 5, a 7 comes down to 5 and its grant is gone, but
  // the 7 of others stays whole.
  const Case cases[] = {
      {"0755, no ACL", 040755, std::nullopt, {{Kind::owner, owner}}},
      {"0775, no ACL", 040775, std::nullopt, {{Kind::owner, owner}, {Kind::owning_group, group}}},
      {"0777, no ACL: everyone first", 040777, std::nullopt,
       {{Kind::owner, owner}, {Kind::others, 0}, {Kind::owning_group, group}}},
      {"0500, no ACL: the owner may change the mode", 040500, std::nullopt,
       {{Kind::owner, owner}}},
      {"a named user's grant", 040775, acl_with({{Tag::user, 7, 4343}, {Tag::mask, 7, none}}),
       {{Kind::owner, owner}, {Kind::user, 4343}}},
      {"a named user's grant masked out", 040755,
       acl_with({{Tag::user, 7, 4343}, {Tag::mask, 5, none}}), {{Kind::owner, owner}}},
      {"the owning group's grant under the mask", 040775,
       acl_with({{Tag::user, 5, 4343}, {Tag::mask, 7, none}}, 7),
       {{Kind::owner, owner}, {Kind::owning_group, group}}},
      {"the owning group's grant masked out", 040755,
       acl_with({{Tag::user, 5, 4343}, {Tag::mask, 5, none}}, 7), {{Kind::owner, owner}}},
      {"named groups, one that may write", 040775,
       acl_with({{Tag::group, 7, 50}, {Tag::group, 5, 51}, {Tag::mask, 6, none}}),
       {{Kind::owner, owner}, {Kind::group, 50}}},
      {"others are never masked", 040757,
       acl_with({{Tag::user, 5, 4343}, {Tag::mask, 5, none}}, 5, 7),
       {{Kind::owner, owner}, {Kind::others, 0}}},
      {"a minimal ACL says what the mode says", 040775, acl_with({}, 7),
       {{Kind::owner, owner}, {Kind::owning_group, group}}},
      {"the ACL, not the mode, when the two disagree", 040755,
       acl_with({{Tag::user, 7, 4343}, {Tag::mask, 7, none}}),
       {{Kind::owner, owner}, {Kind::user, 4343}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.acl) {
      // Through the attribute's bytes, as a run reads it.
      auto parsed = parse_access_acl(value_of(*c.acl));
      // Ends the whole test on failure, since the next line dereferences the result; the rows
      // after it then do not run.
      ASSERT_TRUE(parsed.has_value());
      EXPECT_EQ(write_grants(owner, group, c.mode, &*parsed), c.writers);
    } else {
      EXPECT_EQ(write_grants(owner, group, c.mode, nullptr), c.writers);
    }
  }
}

}  // namespace
}  // namespace tarnivello::platform
