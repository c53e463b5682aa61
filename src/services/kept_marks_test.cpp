/*
 * Exercises the record of kept marks and the rule on its age. A small valid set of marks is the
 * starting point: it must survive encoding and decoding unchanged, and changed copies of it,
 * altered either before encoding or in the finished bytes, must decode to nothing. The age rule is
 * tested apart from any record, with pairs of times on both sides of the margin and at the ends of
 * the integer range. Both groups of cases are parameterised, so each row shows up as a test of its
 * own name.
 */
#include "services/kept_marks.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tarnivello {
namespace {

// Three marks at the stride of 4 in a list of 1,000 bytes, as a reading
// would note them.
KeptMarks three_marks() {
  KeptMarks kept;
  kept.identity = {7, 42, 1000, 1'700'000'000, 123'456'789, 1'700'000'001, 5};
  kept.stride = 4;
  // Lines are multiples of the stride, the ranges rise without overlapping and the last ends
  // within the 1,000 bytes, so the set decodes as it stands and a case need only spoil what it is
  // about.
  kept.marks = {{4, 30, 40, false}, {8, 70, 80, true}, {12, 110, 125, true}};
  return kept;
}

TEST(KeptMarks, RoundTripsExactly) {
  KeptMarks kept = three_marks();
  // Negative seconds travel as unsigned 64-bit values and must come back with their sign.
  kept.identity.modified_seconds = -5;  // before 1970 too
  const std::vector<std::uint8_t> record = encode_kept_marks(kept);
  ASSERT_FALSE(record.empty());
  // The 84 is the head of 76 bytes plus the checksum of 8; each mark adds 25.
  EXPECT_EQ(record.size(), 84u + 3 * 25u);
  const auto decoded = decode_kept_marks(record);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, kept);

  KeptMarks full = three_marks();
  full.marks.clear();
  // Two limits are met at once: the count is the largest allowed, and mark 256, at 768 to 769,
  // ends exactly at the list size of 769 set below.
  for (std::uint64_t i = 1; i <= most_kept_marks; ++i) full.marks.push_back({i * 4, i * 3, i * 3 + 1});
  full.identity.size = most_kept_marks * 3 + 1;
  // Asserted first, because the next line dereferences the result, which is undefined for an empty
  // optional.
  ASSERT_TRUE(decode_kept_marks(encode_kept_marks(full)));
  EXPECT_EQ(*decode_kept_marks(encode_kept_marks(full)), full);
}

TEST(KeptMarks, NothingToKeepGivesNoRecord) {
  KeptMarks none = three_marks();
  none.marks.clear();
  EXPECT_TRUE(encode_kept_marks(none).empty());
  KeptMarks too_many = three_marks();
  // One mark over the limit. The added marks hold only default values, which does not matter, as
  // encoding gives up on the count before looking at them.
  too_many.marks.resize(most_kept_marks + 1);
  EXPECT_TRUE(encode_kept_marks(too_many).empty());
}

// A record whose checksum is made again after the change, so that only
// the check the case is about can refuse it.
std::vector<std::uint8_t> resealed(std::vector<std::uint8_t> record) {
  // The old checksum is dropped first, so the record must hold at least 8 bytes. The hash is
  // written out again here because fnv1a has internal linkage in its own source file and cannot be
  // called.
  record.resize(record.size() - 8);
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (std::uint8_t byte : record) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  for (int i = 0; i < 8; ++i) record.push_back(static_cast<std::uint8_t>(hash >> (8 * i)));
  return record;
}

// A row sets one of the two functions and leaves the other empty; the test asks each whether it is
// set before calling it.
struct RefusedCase {
  const char* name;
  std::function<void(KeptMarks&)> change_marks;           // before encoding, or
  std::function<void(std::vector<std::uint8_t>&)> change_bytes;  // after it
};

class RefusedRecord : public ::testing::TestWithParam<RefusedCase> {};

// Byte changes aimed at a check behind the checksum reseal the record themselves. OtherVersion
// does so and is refused for its version, while ChecksumFlipped does not, so the checksum
// comparison refuses it.
TEST_P(RefusedRecord, DecodesToNothing) {
  const RefusedCase& c = GetParam();
  KeptMarks kept = three_marks();
  if (c.change_marks) c.change_marks(kept);
  std::vector<std::uint8_t> record = encode_kept_marks(kept);
  if (c.change_marks) record = resealed(std::move(record));
  if (c.change_bytes) c.change_bytes(record);
  EXPECT_FALSE(decode_kept_marks(record));
}

// Offsets in the record: the stride at 72, the count at 80, the first
// mark at 84.
const RefusedCase refused_cases[] = {
    {"Empty", {}, [](auto& r) { r.clear(); }},
    {"Truncated", {}, [](auto& r) { r.pop_back(); }},
    {"OneByteMore", {}, [](auto& r) { r.push_back(0); }},
    {"ChecksumFlipped", {}, [](auto& r) { r.back() ^= 1; }},
    {"ByteOfAMarkFlipped", {}, [](auto& r) { r[90] ^= 0x10; }},
    {"OtherMagic", {}, [](auto& r) { r[0] = 'X'; r = resealed(r); }},
    {"OtherVersion", {}, [](auto& r) { r[4] = 2; r = resealed(r); }},
    {"CountSaysMore", {}, [](auto& r) { r[80] = 4; r = resealed(r); }},
    {"CountZero", {}, [](auto& r) { r[80] = 0; r.resize(84 + 8); r = resealed(r); }},
    {"LoneFlagNotABoolean", {}, [](auto& r) { r[84 + 24] = 2; r = resealed(r); }},
    {"StrideOne", [](KeptMarks& k) { k.stride = 1; }, {}},
    {"StrideZero", [](KeptMarks& k) { k.stride = 0; }, {}},
    {"LineNotAMultiple", [](KeptMarks& k) { k.marks[1].line = 9; }, {}},
    {"LineZero", [](KeptMarks& k) { k.stride = 4; k.marks[0].line = 0; }, {}},
    {"LinesOutOfOrder", [](KeptMarks& k) { std::swap(k.marks[0].line, k.marks[1].line); }, {}},
    {"LineTwice", [](KeptMarks& k) { k.marks[1].line = 4; }, {}},
    {"StartAtZero", [](KeptMarks& k) { k.marks[0].start = 0; }, {}},
    {"EndAtStart", [](KeptMarks& k) { k.marks[1].end = 70; }, {}},
    {"EndPastTheList", [](KeptMarks& k) { k.marks[2].end = 1001; }, {}},
    {"StartsOverlap", [](KeptMarks& k) { k.marks[1].start = 35; }, {}},
    {"OffsetsOutOfOrder", [](KeptMarks& k) { k.marks[2] = {12, 20, 25, true}; }, {}},
};

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(KeptMarks, RefusedRecord, ::testing::ValuesIn(refused_cases),
                         [](const auto& c) { return std::string(c.param.name); });

// The end is one past the mark's last byte, so 1,000 is allowed in a list of 1,000 bytes; the
// refused case EndPastTheList uses 1,001.
TEST(KeptMarks, EndAtTheListsLastByteIsAccepted) {
  KeptMarks kept = three_marks();
  kept.marks[2].end = kept.identity.size;
  EXPECT_TRUE(decode_kept_marks(encode_kept_marks(kept)));
}

struct RacyCase {
  const char* name;
  std::int64_t changed_seconds, changed_nanoseconds;
  std::int64_t kept_seconds, kept_nanoseconds;
  bool trusted;
};

class RacyRule : public ::testing::TestWithParam<RacyCase> {};

TEST_P(RacyRule, TrustsOnlyAChangeWellBeforeTheKeeping) {
  const RacyCase& c = GetParam();
  // Only the time of the status change is filled in, as the rule reads nothing else from the
  // identity.
  platform::FileIdentity list;
  list.changed_seconds = c.changed_seconds;
  list.changed_nanoseconds = c.changed_nanoseconds;
  EXPECT_EQ(kept_marks_trusted(list, c.kept_seconds, c.kept_nanoseconds), c.trusted);
}

// At a difference of exactly 3 whole seconds the nanoseconds decide: 499 against 500 is refused,
// 500 against 500 accepted. WellAfter is really 3 seconds and one nanosecond apart, though its
// whole seconds differ by 4. The FarApart rows make the subtraction overflow in either direction.
const RacyCase racy_cases[] = {
    {"SameInstant", 100, 5, 100, 5, false},
    {"SameSecond", 100, 0, 100, 999'999'999, false},
    {"TwoSecondsLater", 100, 0, 102, 999'999'999, false},
    {"JustUnderTheMargin", 100, 500, 103, 499, false},
    {"ExactlyTheMargin", 100, 500, 103, 500, true},
    {"WellAfter", 100, 999'999'999, 104, 0, true},
    {"KeptBeforeTheChange", 200, 0, 100, 0, false},
    {"FarApartNoOverflow", INT64_MIN, 0, INT64_MAX, 0, true},
    {"FarApartTheOtherWay", INT64_MAX, 0, INT64_MIN, 0, false},
};

INSTANTIATE_TEST_SUITE_P(KeptMarks, RacyRule, ::testing::ValuesIn(racy_cases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace tarnivello
