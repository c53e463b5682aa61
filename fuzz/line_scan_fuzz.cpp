// Lines taken at once against the byte-exact reading, over arbitrary bytes.
// Every scan this machine runs gives, from starts and up to a limit that
// the input chooses, what a walk of the plain-line rules one byte at a time
// gives. Then two readers of the bytes as a file, in blocks of a size the
// input chooses: one takes what lines it can at once and the other reads
// as many one by one; they must give the same last line and stand at the
// same place with the same host reads, and then read the next line alike.
// The input may ask for its bytes to be repeated, as long lists of lines
// of one length are.
#include <cstring>
#include <vector>

#include "testing/fuzz_bytes.hpp"
#include "platform/host/fakes/memory_file_system.hpp"
#include "services/failure.hpp"
#include "testing/service_fixtures.hpp"
#include "services/text_reader.hpp"

using namespace tarnivello;
using tarnivello::fuzz::expect;

namespace {

constexpr std::size_t blocks[] = {1, 2, 63, 64, 65, 128, 200, 512, 4096, 65536, 131072};

std::uint64_t limit_of(std::uint8_t choice) {
  return choice >= 200 ? ~std::uint64_t{0} : choice % 20;
}

void scans_follow_the_byte_rules(const std::string& bytes, std::size_t start, std::uint64_t limit) {
  // A copy of exactly the bytes, so that a look past them is caught.
  std::vector<std::uint8_t> held(bytes.begin(), bytes.end());
  const PlainLines expected = testing::plain_lines_byte_by_byte(bytes, start, bytes.size(), limit);
  for (LineScan scan : testing::line_scans_here()) {
    const PlainLines got = take_plain_lines(scan, held.data(), start, held.size(), limit);
    expect(got.count == expected.count, "a scan takes as many lines as the byte rules");
    expect(got.end == expected.end, "a scan stops where the byte rules stop");
    expect(got.count == 0 || (got.last_start == expected.last_start &&
                              got.last_length == expected.last_length),
           "a scan's last line is the one the byte rules give");
  }
}

struct Side {
  Side(const std::string& bytes, std::size_t block, LineScan scan) : reader(channels) {
    files.read_block = block;
    files.add_file("/Q.BBS", bytes);
    reader.use_line_scan(scan);
    reader.open_input("Q.BBS", 1);
  }
  const InputChannel& channel() { return static_cast<const InputChannel&>(*channels.find(1)); }

  platform::MemoryFileSystem files;
  ChannelTable channels{files};
  TextReader reader;
};

void expect_same_place(Side& fast, Side& exact) {
  expect(fast.channel().position == exact.channel().position, "both stand at the same place");
  expect(fast.channel().fill == exact.channel().fill, "both hold the same block");
  expect(fast.channel().more_data == exact.channel().more_data, "both see the same end");
  expect(fast.files.read_requests == exact.files.read_requests, "both asked the host alike");
}

// Gives the failure of the read, 0 for none.
int read_line(Side& side, Text& line) {
  try {
    side.reader.read_line_into(1, line);
  } catch (const Failure& failure) {
    return failure.number();
  }
  return 0;
}

void readers_agree(const std::string& bytes, std::size_t block, LineScan scan,
                   const std::vector<std::uint64_t>& limits) {
  Side fast(bytes, block, scan), exact(bytes, block, LineScan::none);
  for (std::size_t round = 0;; ++round) {
    Text fast_last = "before", exact_last = "before";
    const std::uint64_t limit = limits[round % limits.size()];
    const std::uint64_t taken = fast.reader.take_plain_lines(1, limit, fast_last);
    expect(taken <= limit, "no more lines at once than asked for");
    for (std::uint64_t i = 0; i < taken; ++i) {
      expect(read_line(exact, exact_last) == 0, "lines taken at once read without a failure");
    }
    expect(fast_last == exact_last, "the last line taken at once is the last one read");
    expect_same_place(fast, exact);
    const int end = fast.reader.end_of_file(1);
    expect(end == exact.reader.end_of_file(1), "both see the end alike");
    expect(read_line(fast, fast_last) == read_line(exact, exact_last), "the next read fails alike");
    expect(fast_last == exact_last, "the next read gives the same line");
    expect_same_place(fast, exact);
    if (end == -1) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBytes input(data, size);
  const std::size_t block = blocks[input.byte() % std::size(blocks)];
  const std::vector<std::uint64_t> limits = {limit_of(input.byte()), limit_of(input.byte()),
                                             limit_of(input.byte())};
  const std::size_t start_choice = input.byte();
  // A short piece repeated up to 16 KiB puts line ends at the same places
  // of many vectors in a row, as whole runs of lines of one length do.
  const std::size_t copies = input.byte() % 4 == 0 ? 1 : 16 * 1024;
  const std::string piece = input.rest();
  std::string bytes;
  while (!piece.empty() && bytes.size() < copies * piece.size() && bytes.size() < 16 * 1024) {
    bytes += piece;
  }
  if (bytes.empty()) return 0;

  for (std::size_t start : {std::size_t{0}, start_choice % bytes.size(), bytes.size() / 2}) {
    for (std::uint64_t limit : limits) scans_follow_the_byte_rules(bytes, start, limit);
  }
  for (LineScan scan : testing::line_scans_here()) readers_agree(bytes, block, scan, limits);
  return 0;
}
