// Any bytes as a directory's access ACL: they read as a whole, valid ACL
// whose entries give the bytes back, or as none at all; and the writers
// of a valid one are its owner, then exactly the entries that grant
// writing, as their permissions and the mask say.
#include <sys/stat.h>

#include <string>

#include "testing/fuzz_bytes.hpp"
#include "platform/posix/access_acl.hpp"

using namespace tarnivello;
using tarnivello::fuzz::expect;
using platform::AclEntry;
using platform::WriteGrant;

namespace {

// Writes entries back in the form the parser reads: a four-byte header, then eight bytes an entry.
// Comparing this with the input shows that the parser neither dropped, reordered nor altered
// anything it accepted.
std::string encoded(const std::vector<AclEntry>& entries) {
  // The length is given because the header holds zero bytes; without it the string would end after
  // the 02.
  std::string bytes("\x02\x00\x00\x00", 4);
  // Low byte first whatever the host's own order: 0x1234 in two bytes goes out as 34 12.
  auto put = [&](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  for (const AclEntry& entry : entries) {
    put(static_cast<std::uint16_t>(entry.tag), 2);
    put(entry.permissions, 2);
    put(entry.id, 4);
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBytes input(data, size);
  unsigned high = input.byte();
  unsigned low = input.byte();
  // The file type is fixed and the input picks only the low twelve bits: bytes 0x41 and 0xED leave
  // 0755.
  auto mode = static_cast<mode_t>(S_IFDIR | ((high << 8 | low) & 07777));
  std::string value = input.rest();
  auto entries = platform::parse_access_acl(value);
  if (!entries) return 0;
  expect(encoded(*entries) == value, "the entries give the bytes back");

  // A mask of 7 takes nothing away, which is right for a list without a mask entry. The mask is
  // gathered in a pass of its own, since it limits entries that may stand before it.
  std::uint16_t mask = 7, owning_group = 0, others = 0;
  int owners = 0;
  for (const AclEntry& entry : *entries) {
    expect(entry.permissions <= 7, "permissions are rwx at most");
    if (entry.tag == AclEntry::Tag::mask) mask = entry.permissions;
    if (entry.tag == AclEntry::Tag::owning_group) owning_group = entry.permissions;
    if (entry.tag == AclEntry::Tag::others) others = entry.permissions;
    if (entry.tag == AclEntry::Tag::owner) ++owners;
  }
  expect(owners == 1, "one owner entry");

  constexpr uid_t owner = 1001;
  constexpr gid_t group = 1002;
  // The expectations below come from the entries alone, so a grant drawn from the mode's bits
  // instead would not match them.
  std::vector<WriteGrant> grants = platform::write_grants(owner, group, mode, &*entries);
  expect(!grants.empty() && grants[0] == WriteGrant{WriteGrant::Kind::owner, owner},
         "the owner comes first");
  // The owner counts even when its own entry lacks write.
  std::size_t expected = 1;
  // The mask does not limit others. With mask 5, others at 2 still counts, but an owning group at
  // 6 is cut to 4 and does not.
  if (others & AclEntry::write) ++expected;
  if (owning_group & mask & AclEntry::write) ++expected;
  for (const AclEntry& entry : *entries) {
    bool named = entry.tag == AclEntry::Tag::user || entry.tag == AclEntry::Tag::group;
    if (named && (entry.permissions & mask & AclEntry::write)) ++expected;
  }
  expect(grants.size() == expected, "one grant for each entry that lets write");
  // The count alone would let a wrong grant stand in for a missing one, so each grant after the
  // owner must also match an entry.
  for (std::size_t i = 1; i < grants.size(); ++i) {
    const WriteGrant& grant = grants[i];
    bool found = false;
    for (const AclEntry& entry : *entries) {
      std::uint16_t masked = entry.permissions & mask;
      switch (grant.kind) {
        case WriteGrant::Kind::others:
          found |= entry.tag == AclEntry::Tag::others && (entry.permissions & AclEntry::write);
          break;
        case WriteGrant::Kind::owning_group:
          // The entry's id plays no part here; the grant must carry the directory's group.
          found |= grant.id == group && entry.tag == AclEntry::Tag::owning_group &&
                   (masked & AclEntry::write);
          break;
        case WriteGrant::Kind::user:
          found |= entry.tag == AclEntry::Tag::user && entry.id == grant.id &&
                   (masked & AclEntry::write);
          break;
        case WriteGrant::Kind::group:
          found |= entry.tag == AclEntry::Tag::group && entry.id == grant.id &&
                   (masked & AclEntry::write);
          break;
        // A second owner grant leaves found false and so fails below.
        case WriteGrant::Kind::owner:
          break;  // only the first
      }
    }
    expect(found, "every grant stands for an entry that lets write");
  }
  return 0;
}
