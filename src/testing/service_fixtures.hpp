#pragma once
// What the services' tests share: the failure a call raises, the exit
// status a road out of the run ends with, and the services wired together
// on a file system of the test's choosing and a fake console terminal.
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/fakes/fake_terminal.hpp"
#include "platform/host/fakes/memory_file_system.hpp"
#include "services/channel_table.hpp"
#include "services/console.hpp"
#include "services/failure.hpp"
#include "services/failure_trap.hpp"
#include "services/line_scan.hpp"
#include "services/text.hpp"
#include "services/text_writer.hpp"

namespace tarnivello::testing {

// The number of the failure the call raises; 0 when it raises none.
template <class Call>
int failure_of(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (const Failure& failure) {
    return failure.number();
  }
  return 0;
}

// The failure the call raises, cause and all; nothing when it raises none.
template <class Call>
std::optional<Failure> caught(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (const Failure& failure) {
    return failure;
  }
  return std::nullopt;
}

// The exit status the call ends the run with; nothing when the run goes on.
template <class Call>
std::optional<int> status_of(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (const RunEnded& ended) {
    return ended.status;
  }
  return std::nullopt;
}

// The channels, console, failure trap and writer of one run over Files
// (constructed from the given arguments) and a fake console terminal.
template <class Files>
struct ServicesOn {
  template <class... Args>
  explicit ServicesOn(Args&&... args) : files(std::forward<Args>(args)...) {}

  Files files;
  platform::FakeTerminal terminal;
  ChannelTable channels{files};
  Console console{terminal};
  FailureTrap trap{channels, terminal};
  TextWriter writer{channels, console};
};

using ServicesOnFakes = ServicesOn<platform::MemoryFileSystem>;

// The line scans this build and machine run, each to be tested on its own.
inline std::vector<LineScan> line_scans_here() {
  std::vector<LineScan> scans;
  for (LineScan scan : {LineScan::portable, LineScan::sse2, LineScan::avx2}) {
    if (line_scan_available(scan)) scans.push_back(scan);
  }
  return scans;
}

// The plain lines of bytes[start, fill), one byte at a time: a line is
// taken when a CR ends it before any NUL, LF or 26, within the longest
// line, with the byte after the CR there too (an LF there goes with it).
inline PlainLines plain_lines_byte_by_byte(const std::string& bytes, std::size_t start,
                                           std::size_t fill, std::uint64_t limit) {
  PlainLines lines;
  lines.end = start;
  std::size_t at = start;
  while (lines.count < limit) {
    std::size_t end = at;
    while (end < fill && bytes[end] != '\r' && bytes[end] != '\n' && bytes[end] != '\0' &&
           bytes[end] != '\x1a') {
      ++end;
    }
    if (end + 1 >= fill || bytes[end] != '\r' || end - at > longest_item) break;
    ++lines.count;
    lines.last_start = at;
    lines.last_length = end - at;
    at = end + 1 + (bytes[end + 1] == '\n' ? 1 : 0);
    lines.end = at;
  }
  return lines;
}

// A seeded quote list of about `pieces` pieces for the tests of lines
// taken at once: mostly plain CR LF lines of up to `longest` bytes, with
// every line end (CR, LF, CR LF, LF CR, CR CR LF), NUL bytes and, where
// asked for, a byte 26 or lines around the longest mixed in.
inline std::string mixed_quote_list(unsigned seed, std::size_t pieces, bool with_end_mark,
                                    bool with_long_lines, std::size_t longest = 120) {
  std::mt19937 random(seed);
  const std::string ends[] = {"\r", "\n", "\r\n", "\n\r", "\r\r\n", std::string(1, '\0')};
  std::string list;
  for (std::size_t i = 0; i < pieces; ++i) {
    const auto choice = random() % 100;
    if (choice < 70) {
      list += std::string(random() % (longest + 1), static_cast<char>('!' + random() % 90)) + "\r\n";
    } else if (choice < 94) {
      list += ends[random() % 6];
    } else if (choice < 97 && with_long_lines) {
      list += std::string(longest_item - 1 + random() % 4, 'L') + "\r\n";
    } else if (choice < 98 && with_end_mark) {
      list += "\x1a";
    } else {
      list += "tail";
    }
  }
  return list;
}

}  // namespace tarnivello::testing
