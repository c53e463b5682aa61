#pragma once
// The line marks of a list kept between runs in a small file of their own,
// so that a run over a list unchanged since the last one need not read all
// of it to count its lines. The file is a cache: it may be removed at any
// time, and one torn, stale, forged or of another build is simply not
// used. Its record: a magic and version, the list's identity, the stride,
// the marks, and a 64-bit FNV-1a checksum over all that, little-endian.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/host/file_system.hpp"
#include "services/channel_table.hpp"

namespace tarnivello {

// The name of the file in the directory the screens are written into.
inline constexpr char kept_marks_name[] = ".tarnivello.marks";
// No record holds more marks (2^24 lines at the stride of 65,536).
inline constexpr std::size_t most_kept_marks = 256;
// The margin of the racy rule, in seconds: above the timestamp step of any
// file system (FAT's is 2 s).
inline constexpr std::int64_t racy_margin_seconds = 3;

struct KeptMarks {
  platform::FileIdentity identity;
  std::uint64_t stride = 0;
  std::vector<LineMark> marks;

  bool operator==(const KeptMarks&) const;
};

// The record; empty when there is nothing a decode would accept (no mark,
// or more than most_kept_marks).
std::vector<std::uint8_t> encode_kept_marks(const KeptMarks& kept);
// The record's marks, only when the bytes are exactly one well-formed
// record: its size, magic, version and checksum, a stride of at least 2,
// from 1 to most_kept_marks marks, each on a line that is a multiple of
// the stride, starting after the first byte and ending after its start
// and within the list's size, strictly increasing in line and offset.
std::optional<KeptMarks> decode_kept_marks(std::span<const std::uint8_t> bytes);

// Whether marks kept in a file last modified at that time may be trusted
// for a list of that identity: only when the list's last change of status
// lies at least racy_margin_seconds before it, so that a change in the
// same clock tick as the reading that made the marks (which leaves the
// identity as it was) can never pass for none. Both are the kernel's times.
bool kept_marks_trusted(const platform::FileIdentity& list, std::int64_t kept_seconds,
                        std::int64_t kept_nanoseconds);

}  // namespace tarnivello
