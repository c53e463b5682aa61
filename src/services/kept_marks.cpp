/*
 * Writes line marks as a record of fixed layout and reads them back, refusing bytes that break its
 * rules. Encoding appends the fields in order and ends with a hash of everything before it.
 * Decoding checks size, magic, checksum and version first, then the count against the size, and
 * only then reads the marks and tests them against each other. Both directions must keep the same
 * field order and widths. A separate rule on times decides whether marks that were read may be
 * used.
 */
#include "services/kept_marks.hpp"

#include <algorithm>
#include <array>

namespace tarnivello {

namespace {

constexpr std::array<std::uint8_t, 4> magic{'T', 'N', 'M', 'K'};
// Decoding accepts this value alone, so a change of layout needs a new number for records already
// on disk to be refused.
constexpr std::uint32_t version = 1;
// Magic, version, identity (seven numbers), stride, count; then the marks;
// then the checksum.
constexpr std::size_t head_size = 4 + 4 + 7 * 8 + 8 + 4;
// Line, start and end at 8 bytes each and one flag byte make 25. With a head of 76 bytes and the
// checksum, three marks take 76 + 75 + 8 = 159 bytes.
constexpr std::size_t mark_size = 3 * 8 + 1;
constexpr std::size_t checksum_size = 8;

std::uint64_t fnv1a(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (std::uint8_t byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

class Writer {
 public:
  explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}
  void number(std::uint64_t value, int bytes = 8) {
    // Lowest byte first whatever the machine's own order: version 1 in four bytes becomes 1, 0, 0,
    // 0. bytes must not exceed 8, or the shift would pass the width of the value.
    for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }

 private:
  std::vector<std::uint8_t>& out_;
};

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
  // The caller has checked the size: every read lies within the bytes.
  std::uint64_t number(int bytes = 8) {
    std::uint64_t value = 0;
    // Each byte is widened to 64 bits before the shift; as a plain int it could not be shifted by
    // 32 or more.
    for (int i = 0; i < bytes; ++i) value |= std::uint64_t{in_[at_++]} << (8 * i);
    return value;
  }
  std::int64_t signed_number() { return static_cast<std::int64_t>(number()); }

 private:
  std::span<const std::uint8_t> in_;
  std::size_t at_ = 0;
};

// The stride must not be zero here because of the remainder; decoding refuses strides under 2
// before it calls this.
bool marks_well_formed(const KeptMarks& kept) {
  const LineMark* before = nullptr;
  for (const LineMark& mark : kept.marks) {
    if (mark.line == 0 || mark.line % kept.stride != 0) return false;
    if (mark.start == 0 || mark.start >= mark.end || mark.end > kept.identity.size) return false;
    // A mark may start exactly where the one before it ended, but not earlier.
    if (before && (mark.line <= before->line || mark.start < before->end)) return false;
    before = &mark;
  }
  return true;
}

}  // namespace

bool KeptMarks::operator==(const KeptMarks& other) const {
  if (identity != other.identity || stride != other.stride ||
      marks.size() != other.marks.size()) {
    return false;
  }
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const LineMark& a = marks[i];
    const LineMark& b = other.marks[i];
    if (a.line != b.line || a.start != b.start || a.end != b.end ||
        a.lone_line_feed_before != b.lone_line_feed_before) {
      return false;
    }
  }
  return true;
}

std::vector<std::uint8_t> encode_kept_marks(const KeptMarks& kept) {
  std::vector<std::uint8_t> out;
  // Only the number of marks is checked here. A bad stride or marks out of order are still
  // written, and it is decoding that refuses them.
  if (kept.marks.empty() || kept.marks.size() > most_kept_marks) return out;
  out.reserve(head_size + kept.marks.size() * mark_size + checksum_size);
  out.insert(out.end(), magic.begin(), magic.end());
  Writer write(out);
  write.number(version, 4);
  const platform::FileIdentity& id = kept.identity;
  write.number(id.device);
  write.number(id.inode);
  write.number(id.size);
  write.number(static_cast<std::uint64_t>(id.modified_seconds));
  write.number(static_cast<std::uint64_t>(id.modified_nanoseconds));
  write.number(static_cast<std::uint64_t>(id.changed_seconds));
  write.number(static_cast<std::uint64_t>(id.changed_nanoseconds));
  write.number(kept.stride);
  write.number(kept.marks.size(), 4);
  for (const LineMark& mark : kept.marks) {
    write.number(mark.line);
    write.number(mark.start);
    write.number(mark.end);
    write.number(mark.lone_line_feed_before ? 1 : 0, 1);
  }
  // The hash is complete before number() appends its first byte, so it covers the record without
  // itself.
  write.number(fnv1a(out));
  return out;
}

std::optional<KeptMarks> decode_kept_marks(std::span<const std::uint8_t> bytes) {
  // This bound comes first because the subtraction, the magic comparison and the reads of the head
  // rely on it.
  if (bytes.size() < head_size + checksum_size) return std::nullopt;
  if (!std::equal(magic.begin(), magic.end(), bytes.begin())) return std::nullopt;
  const std::size_t body = bytes.size() - checksum_size;
  if (Reader(bytes.subspan(body)).number() != fnv1a(bytes.first(body))) return std::nullopt;
  Reader read(bytes.subspan(magic.size()));
  if (read.number(4) != version) return std::nullopt;
  KeptMarks kept;
  platform::FileIdentity& id = kept.identity;
  id.device = read.number();
  id.inode = read.number();
  id.size = read.number();
  id.modified_seconds = read.signed_number();
  id.modified_nanoseconds = read.signed_number();
  id.changed_seconds = read.signed_number();
  id.changed_nanoseconds = read.signed_number();
  kept.stride = read.number();
  const std::uint64_t count = read.number(4);
  // The count is limited before it is multiplied or used to allocate, and the exact size match
  // keeps the mark reads within the body. For a count of 3 the body must be 76 + 75 = 151 bytes.
  if (kept.stride < 2 || count == 0 || count > most_kept_marks ||
      body != head_size + count * mark_size) {
    return std::nullopt;
  }
  kept.marks.resize(count);
  for (LineMark& mark : kept.marks) {
    mark.line = read.number();
    mark.start = read.number();
    mark.end = read.number();
    const std::uint64_t lone = read.number(1);
    if (lone > 1) return std::nullopt;
    mark.lone_line_feed_before = lone == 1;
  }
  if (!marks_well_formed(kept)) return std::nullopt;
  return kept;
}

bool kept_marks_trusted(const platform::FileIdentity& list, std::int64_t kept_seconds,
                        std::int64_t kept_nanoseconds) {
  // Nanoseconds lie in [0, 10^9): whole seconds decide but at a difference
  // of exactly the margin.
  std::int64_t seconds = 0;
  // The difference can overflow only for times very far apart, and then their order alone settles
  // the answer.
  if (__builtin_sub_overflow(kept_seconds, list.changed_seconds, &seconds)) {
    return kept_seconds > list.changed_seconds;
  }
  if (seconds != racy_margin_seconds) return seconds > racy_margin_seconds;
  return kept_nanoseconds >= list.changed_nanoseconds;
}

}  // namespace tarnivello
