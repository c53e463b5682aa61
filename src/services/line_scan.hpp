#pragma once
// Whole lines of a disk file's read buffer found at memory speed: the line
// ends of 64 bytes at a time as bit masks, counted with a population count.
// It takes only lines that read_line gives without any of its special
// cases, so that taking them is exactly what that many read_line calls do:
//
//   - the line ends at a CR, with an LF directly after it used up too;
//   - no byte of it before the CR is a NUL (dropped by read_line), an LF
//     (stored, and it keeps a CR right after it from ending the line) or a
//     26 (the end of a disk file's data);
//   - it is at most 32766 bytes long, so its text never overflows;
//   - the byte after its CR is in the buffer too, so read_line would not
//     read the next block to see whether it is an LF.
//
// Everything else (a device, a line that runs past the buffer, the last
// line of the file) is left to read_line, from that line's start.
#include <cstddef>
#include <cstdint>

namespace tarnivello {

// The scans there are, from none (every line goes through read_line) to
// the widest vector unit. The portable one works on 64-bit words; SSE2 is
// there on every x86-64, AVX2 on most.
enum class LineScan { none, portable, sse2, avx2 };

// The widest scan this machine runs; the portable one where the build asks
// for it (TARNIVELLO_PORTABLE_SCAN).
LineScan best_line_scan();
// Whether this build and machine run that scan (none and portable always).
bool line_scan_available(LineScan scan);
const char* line_scan_name(LineScan scan);

struct PlainLines {
  std::uint64_t count = 0;      // whole lines taken
  std::size_t end = 0;          // the index after them (after the last CR, and its LF)
  std::size_t last_start = 0;   // the last line taken: where its text starts ...
  std::size_t last_length = 0;  // ... and how long it is; 0 and 0 when none
};

// Takes up to `limit` plain lines from bytes[start, fill), start being the
// first byte of a line: all the lines up to the first one that is not
// plain, as the rules above say. Reads no byte at or beyond fill.
PlainLines take_plain_lines(LineScan scan, const std::uint8_t* bytes, std::size_t start,
                            std::size_t fill, std::uint64_t limit);

// The index of the first byte of bytes[at, end) that ends a run of
// ordinary line bytes (a NUL, LF, CR or 26), or `end`: where read_line
// must look at a byte alone. Whole groups of bytes are tested at once.
std::size_t skip_ordinary_line_bytes(const std::uint8_t* bytes, std::size_t at,
                                     std::size_t end);

}  // namespace tarnivello
