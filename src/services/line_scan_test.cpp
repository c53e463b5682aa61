#include "services/line_scan.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/service_fixtures.hpp"
#include "services/text.hpp"

namespace tarnivello {
namespace {

using testing::line_scans_here;
using testing::plain_lines_byte_by_byte;

void expect_same(const PlainLines& got, const PlainLines& expected) {
  EXPECT_EQ(got.count, expected.count);
  EXPECT_EQ(got.end, expected.end);
  EXPECT_EQ(got.last_start, expected.last_start);
  EXPECT_EQ(got.last_length, expected.last_length);
}

// Every scan against the byte-by-byte rules, from each start in `starts`
// up to each fill in `fills`, for each limit.
void check_everywhere(const std::string& bytes, const std::vector<std::size_t>& starts,
                      const std::vector<std::size_t>& fills,
                      const std::vector<std::uint64_t>& limits) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (std::size_t fill : fills) {
    // The bytes from fill on are out of reach: a scan that looked at them
    // would be caught by the sanitizers in a copy of its own.
    const std::vector<std::uint8_t> held(data, data + fill);
    for (std::size_t start : starts) {
      if (start >= fill) continue;
      for (std::uint64_t limit : limits) {
        const PlainLines expected = plain_lines_byte_by_byte(bytes, start, fill, limit);
        for (LineScan scan : line_scans_here()) {
          SCOPED_TRACE(std::string(line_scan_name(scan)) + ", start " + std::to_string(start) +
                       ", fill " + std::to_string(fill) + ", limit " + std::to_string(limit));
          expect_same(take_plain_lines(scan, held.data(), start, fill, limit), expected);
        }
      }
    }
  }
}

std::vector<std::size_t> every(std::size_t from, std::size_t to) {
  std::vector<std::size_t> values;
  for (std::size_t value = from; value <= to; ++value) values.push_back(value);
  return values;
}

constexpr std::uint64_t no_limit = ~std::uint64_t{0};

TEST(LineScan, NoneTakesNothing) {
  const std::string bytes = "a\r\nb\r\nc\r\n";
  PlainLines lines = take_plain_lines(LineScan::none,
                                      reinterpret_cast<const std::uint8_t*>(bytes.data()), 0,
                                      bytes.size(), no_limit);
  EXPECT_EQ(lines.count, 0u);
  EXPECT_EQ(lines.end, 0u);
  EXPECT_TRUE(line_scan_available(best_line_scan()));
}

#if (defined(__x86_64__) || defined(__i386__)) && !defined(TARNIVELLO_PORTABLE_SCAN)
// The widest scan is AVX2 exactly where the processor has AVX2, BMI1, BMI2
// and POPCNT and the kernel lets programs use them, as the kernel tells it
// in /proc/cpuinfo: the choice reads what the C library found, and a
// wrong name there would quietly give every run the narrower scan.
TEST(LineScan, TheWidestScanIsAvx2WhereTheKernelOffersIt) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
  }
  if (line.empty()) GTEST_SKIP() << "no flags in /proc/cpuinfo";
  std::istringstream words(line.substr(line.find(':') + 1));
  std::set<std::string> flags{std::istream_iterator<std::string>(words), {}};
  const bool offered = flags.count("avx2") && flags.count("bmi1") && flags.count("bmi2") &&
                       flags.count("popcnt");
  EXPECT_EQ(best_line_scan() == LineScan::avx2, offered);
  EXPECT_EQ(line_scan_available(LineScan::avx2), offered);
}
#endif

// Each byte that stops the plain lines, at many places of a 12 KiB
// stretch of short CR LF lines (inside runs counted whole as well as near
// the start), seen from starts in the first two blocks, with the data cut
// right after it too.
TEST(LineScan, StopsAtEachByteThatNeedsTheRules) {
  const struct {
    const char* what;
    std::string bytes;
  } stoppers[] = {
      {"NUL", std::string(1, '\0')},  {"26", "\x1a"},       {"LF", "\n"},
      {"LF CR", "\n\r"},              {"CR NUL", "\r\0"},   {"CR LF LF", "\r\n\n"},
      {"CR CR LF", "\r\r\n"},         {"CR alone", "\r"},   {"CR 26", "\r\x1a"},
  };
  std::string lines;
  for (int i = 0; lines.size() < 12'000; ++i) {
    lines += std::string(static_cast<std::size_t>(i % 97), 'x') + "\r\n";
  }
  std::vector<std::size_t> places = every(0, 130);
  for (std::size_t at = 131; at < 12'000; at += 61) places.push_back(at);
  for (const auto& stopper : stoppers) {
    for (std::size_t at : places) {
      SCOPED_TRACE(std::string(stopper.what) + " at " + std::to_string(at));
      std::string bytes = lines.substr(0, at) + stopper.bytes + lines;
      const std::size_t after = at + stopper.bytes.size();
      check_everywhere(bytes, {0, 1, 63, 64, 65}, {after, after + 1, after + 2, bytes.size()},
                       {no_limit});
    }
  }
}

// Short lines of every line end, seen from every start of the first two
// blocks up to every fill.
TEST(LineScan, EveryStartAndFill) {
  const std::string bytes = std::string("ab\r\ncd\re\r\r\n\r\nfgh\r") + "\x1a" + "\r\n" +
                            std::string(70, 'i') + "\r\nj\nk\r\n" + std::string(1, '\0') +
                            "\r\n" + std::string(130, 'm') + "\r\n\rn\r\n";
  check_everywhere(bytes, every(0, 130), every(1, bytes.size()), {no_limit, 1, 2});
}

// Long stretches of lines all of one length, for every length up to 70
// and both line ends: a line end at the same place of every vector, as
// many as a run holds, must be counted as often as it is there.
TEST(LineScan, LinesOfOneLengthFillWholeRuns) {
  for (const std::string end : {"\r", "\r\n"}) {
    for (std::size_t length = 0; length <= 70; ++length) {
      SCOPED_TRACE("length " + std::to_string(length) + ", end of " +
                   std::to_string(end.size()) + " bytes");
      std::string bytes;
      while (bytes.size() < 3 * 4096) bytes += std::string(length, 'w') + end;
      check_everywhere(bytes, {0, length + end.size()}, {bytes.size()}, {no_limit});
    }
  }
}

// Line ends at the same few places of every 16, 32 or 64 bytes, so that
// each place in a vector sees as many line ends as a run can hold while
// the others see fewer.
TEST(LineScan, LineEndsRepeatedAtTheSamePlaces) {
  std::mt19937 random(16);
  for (int round = 0; round < 120; ++round) {
    const std::size_t period = std::size_t{16} << (round % 3);
    std::string pattern(period, 'w');
    for (std::size_t at = 0; at < period; ++at) {
      if (at + 1 == period || random() % 5 == 0) pattern[at] = '\r';
    }
    std::string bytes;
    while (bytes.size() < 3 * 4096) bytes += pattern;
    SCOPED_TRACE("pattern " + std::to_string(round));
    check_everywhere(bytes, {0, period}, {bytes.size()}, {no_limit});
  }
}

// Lines from one byte short of the longest to two past it, after a
// prefix that puts them at every place in a 64-byte block, with the data
// cut at every place around their end.
TEST(LineScan, LongestLinesAtEveryAlignment) {
  for (std::size_t length = longest_item - 1; length <= longest_item + 2; ++length) {
    for (std::size_t shift = 0; shift < 64; ++shift) {
      SCOPED_TRACE("length " + std::to_string(length) + ", shift " + std::to_string(shift));
      const std::string prefix = std::string(shift, 'p') + "\r\n";
      const std::string bytes = prefix + std::string(length, 'x') + "\r\n" + "tail\r\nz";
      const std::size_t end = prefix.size() + length;
      check_everywhere(bytes, {0, prefix.size()}, {end, end + 1, end + 2, end + 3, bytes.size()},
                       {no_limit, 1});
    }
  }
  // A line end of CR alone before the long line: the LF that is not there
  // does not count against its length.
  for (std::size_t length = longest_item - 1; length <= longest_item + 1; ++length) {
    const std::string bytes = "a\r" + std::string(length, 'x') + "\rb\r\n";
    check_everywhere(bytes, {0}, {bytes.size()}, {no_limit});
  }
}

// Every limit from 0 to past the number of lines, over lines of mixed
// ends and lengths long enough for the whole-block counting to take part.
TEST(LineScan, EveryLimit) {
  std::string bytes;
  std::size_t lines = 0;
  for (std::size_t i = 0; i < 300; ++i, ++lines) {
    bytes += std::string(i * 37 % 150, static_cast<char>('a' + i % 26));
    bytes += i % 5 == 0 ? "\r" : "\r\n";
  }
  bytes += "no end";
  std::vector<std::uint64_t> limits;
  for (std::uint64_t limit = 0; limit <= lines + 1; ++limit) limits.push_back(limit);
  limits.push_back(no_limit);
  check_everywhere(bytes, {0, 1, 64, 100}, {bytes.size(), bytes.size() / 2}, limits);
}

// Random lists that mix every line end and stopping byte, runs of many
// plain lines and an occasional long line.
TEST(LineScan, MixedListsAgreeWithTheByteRules) {
  std::mt19937 random(1991);
  const std::string pieces[] = {"\r", "\n", "\r\n", "\n\r", "\r\r\n", std::string(1, '\0'), "\x1a"};
  for (int round = 0; round < 60; ++round) {
    std::string bytes;
    while (bytes.size() < 20'000) {
      const auto choice = random() % 100;
      if (choice < 85) {
        bytes += std::string(random() % 90, static_cast<char>(' ' + random() % 95)) + "\r\n";
      } else if (choice < 97) {
        bytes += pieces[random() % 7];
      } else {
        bytes += std::string(longest_item - 2 + random() % 5, 'L');
      }
    }
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < bytes.size(); at += 997 + random() % 50) starts.push_back(at);
    check_everywhere(bytes, starts, {bytes.size(), bytes.size() - 1 - random() % 4000},
                     {no_limit, 1 + random() % 300});
  }
}

// The reader's skip over ordinary line bytes stops at the first NUL, LF,
// CR or 26 and at nothing else, wherever it lies in a group of bytes the
// scan tests at once: other controls (a tab, 31) and bytes above 127 are
// passed over.
TEST(LineScan, SkipStopsAtExactlyTheLineBytes) {
  const std::uint8_t stops[] = {0, 10, 13, 26};
  const std::uint8_t passed[] = {9, 31, 32, 'a', 127, 128, 0xE0, 0xFF};
  for (std::size_t length = 0; length <= 40; ++length) {
    for (std::uint8_t filler : passed) {
      std::vector<std::uint8_t> bytes(length + 1, filler);
      SCOPED_TRACE(::testing::Message() << "length " << length << ", filler " << int{filler});
      EXPECT_EQ(skip_ordinary_line_bytes(bytes.data(), 0, length), length);
      for (std::size_t at = 0; at < length; ++at) {
        for (std::uint8_t stop : stops) {
          bytes[at] = stop;
          for (std::size_t from = 0; from <= at; from += 3) {
            ASSERT_EQ(skip_ordinary_line_bytes(bytes.data(), from, length), at)
                << "stop " << int{stop} << " at " << at << " from " << from;
          }
          bytes[at] = filler;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tarnivello
