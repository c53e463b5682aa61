#include "services/line_scan.hpp"

#include <array>
#include <bit>
#include <cstring>

#include "services/text.hpp"

// The vector scans are built for x86 with SSE2 (every x86-64), unless the
// build asks for the portable scan alone; AVX2 is chosen at run time.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__) && \
    !defined(TARNIVELLO_PORTABLE_SCAN)
#define TARNIVELLO_VECTOR_SCAN 1
#include <immintrin.h>
// What the C library found the processor to have. Its header spells its
// truth type as C's _Bool, which clang's C++ does not know.
#if defined(__clang__)
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#endif

namespace tarnivello {

namespace {

using namespace text_bytes;
constexpr std::uint8_t filler = ' ';  // stands for the bytes past the end of the data
constexpr std::size_t block_bytes = 64;
constexpr std::size_t longest_plain_line = longest_item;

// One bit per byte of a 64-byte block, byte i at bit i.
struct Masks {
  std::uint64_t cr = 0;
  std::uint64_t lf = 0;
  std::uint64_t odd = 0;  // NUL or 26
};

// A block's line ends, and the bytes that are not plain.
struct BlockBits {
  std::uint64_t cr = 0;
  std::uint64_t odd = 0;
};

// The line ends of two blocks, and whether all their bytes are plain; a
// quick look that takes the byte before them for granted as part of the
// lines.
struct Quick {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  bool plain = false;
};

// The number of line ends in a run of whole blocks, and whether all their
// bytes are plain (the byte before them taken for granted, as above).
struct Run {
  std::uint64_t lines = 0;
  bool plain = false;
};

// Runs of 4 KiB: few enough line ends that a count per byte lane kept in
// two halves cannot overflow (128 at most in each, 64 in each of AVX2's),
// and a line that goes on past one with a line end in it is still far from
// the limit at the end of the next.
constexpr std::size_t run_pairs = 32;
constexpr std::size_t run_bytes = run_pairs * 2 * 64;

constexpr std::uint64_t below(std::size_t bits) {
  return bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
}

inline std::size_t lowest_bit(std::uint64_t mask) {
  return static_cast<std::size_t>(__builtin_ctzll(mask));
}

// The index after the line end whose CR is at `cr`: an LF directly after
// it belongs to it. The byte after a CR that is taken is always there.
inline std::size_t after_line_end(const std::uint8_t* bytes, std::size_t cr) {
  return cr + 1 + (bytes[cr + 1] == line_feed ? 1 : 0);
}

// The lines a scan has taken so far. Whole blocks are counted without
// noting where their line ends lie: the last one before a place is found
// by walking back from it, every CR among plain lines ending one.
class LineWalk {
 public:
  LineWalk(const std::uint8_t* bytes, std::size_t start, std::uint64_t limit)
      : bytes_(bytes), start_(start), limit_(limit), floor_(start) {}

  std::uint64_t lines_left() const { return limit_ - count_; }

  // Whether no line that ends before `end` can be longer than the longest:
  // the line going on started no earlier than floor_.
  bool room_until(std::size_t end) const { return end - floor_ <= longest_plain_line; }

  // Whole blocks from `base` on, with `lines` line ends.
  void count_whole(std::uint64_t lines, std::size_t base) {
    count_ += lines;
    floor_ = lines != 0 ? base : floor_;
  }

  // One line end at a time, those before the block's first byte that is
  // not plain. False where the plain lines stop.
  bool through(BlockBits bits, std::size_t base) {
    std::uint64_t ends = bits.odd == 0 ? bits.cr : bits.cr & ((bits.odd & (0 - bits.odd)) - 1);
    while (ends != 0) {
      const std::size_t end = base + lowest_bit(ends);
      const std::size_t begin = count_ == 0 ? start_ : after_line_end(bytes_, end_before(end));
      if (count_ == limit_ || end - begin > longest_plain_line) {
        stop_ = end;
        return false;
      }
      ++count_;
      floor_ = base;
      ends &= ends - 1;
    }
    if (bits.odd == 0) return true;
    stop_ = base + lowest_bit(bits.odd);
    return false;
  }

  // What the scan of bytes up to fill gives: the lines taken end at the
  // last CR before the place where they stopped (a CR in the last byte is
  // never taken).
  PlainLines taken(std::size_t fill) const {
    PlainLines lines;
    lines.count = count_;
    lines.end = start_;
    if (count_ == 0) return lines;
    const std::size_t end = end_before(stop_ == no_stop ? fill - 1 : stop_);
    lines.end = after_line_end(bytes_, end);
    lines.last_start = count_ == 1 ? start_ : after_line_end(bytes_, end_before(end));
    lines.last_length = end - lines.last_start;
    return lines;
  }

 private:
  static constexpr std::size_t no_stop = ~std::size_t{0};

  // The last CR before `at`; there is one from start_ on.
  std::size_t end_before(std::size_t at) const {
    do --at;
    while (bytes_[at] != carriage_return);
    return at;
  }

  const std::uint8_t* bytes_;
  std::size_t start_;
  std::uint64_t limit_;
  std::uint64_t count_ = 0;
  std::size_t floor_;  // the block of the last line end taken, or start_
  std::size_t stop_ = no_stop;
};

// Bits of a population count without the POPCNT instruction.
inline std::uint64_t ones_by_halves(std::uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return (x * 0x0101010101010101ull) >> 56;
}

}  // namespace

// The portable scan: eight bytes at a time in a 64-bit word.
namespace portable_scan {
namespace {

#define TN_SCAN_TARGET

constexpr std::uint64_t each_byte = 0x0101010101010101ull;

// The top bit of every byte of the word that is zero, and of no other.
inline std::uint64_t zero_bytes(std::uint64_t word) {
  constexpr std::uint64_t low_bits = 0x7F7F7F7F7F7F7F7Full;
  return ~(((word & low_bits) + low_bits) | word | low_bits);
}

// The eight top bits gathered into one byte, byte i of the word at bit i.
inline std::uint64_t gathered(std::uint64_t tops) {
  return ((tops >> 7) * 0x0102040810204080ull) >> 56;
}

inline std::uint64_t word_at(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

inline std::uint64_t ones(std::uint64_t mask) { return ones_by_halves(mask); }

struct Scanner {
  Masks masks(const std::uint8_t* block) const {
    Masks m;
    for (unsigned i = 0; i < 8; ++i) {
      const std::uint64_t word = word_at(block + 8 * i);
      const unsigned shift = 8 * i;
      m.cr |= gathered(zero_bytes(word ^ (each_byte * carriage_return))) << shift;
      m.lf |= gathered(zero_bytes(word ^ (each_byte * line_feed))) << shift;
      m.odd |= gathered(zero_bytes(word) | zero_bytes(word ^ (each_byte * end_mark))) << shift;
    }
    return m;
  }

  Quick quick(const std::uint8_t* blocks) const {
    const Masks first = masks(blocks);
    const Masks second = masks(blocks + block_bytes);
    const std::uint64_t before = blocks[-1] == carriage_return ? 1 : 0;
    const std::uint64_t odd = first.odd | (first.lf & ~((first.cr << 1) | before)) | second.odd |
                              (second.lf & ~((second.cr << 1) | (first.cr >> 63)));
    return {first.cr, second.cr, odd == 0};
  }

  Run run(const std::uint8_t* blocks) const {
    Run whole{0, true};
    for (std::size_t i = 0; i < run_pairs && whole.plain; ++i) {
      const Quick pair = quick(blocks + 2 * block_bytes * i);
      whole.lines += ones(pair.first) + ones(pair.second);
      whole.plain = pair.plain;
    }
    return whole;
  }
};

#include "services/line_scan_blocks.inc"
#undef TN_SCAN_TARGET

}  // namespace
}  // namespace portable_scan

#if defined(TARNIVELLO_VECTOR_SCAN)

// SSE2: four 16-byte vectors per block.
namespace sse2_scan {
namespace {

#define TN_SCAN_TARGET

inline std::uint64_t bits_of(__m128i bytes) {
  return static_cast<std::uint16_t>(_mm_movemask_epi8(bytes));
}

inline __m128i vector_at(const std::uint8_t* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

struct Scanner {
  const __m128i cr = _mm_set1_epi8(static_cast<char>(carriage_return));
  const __m128i lf = _mm_set1_epi8(static_cast<char>(line_feed));
  const __m128i mark = _mm_set1_epi8(static_cast<char>(end_mark));
  const __m128i nul = _mm_setzero_si128();

  __m128i odd_in(__m128i v) const {
    return _mm_or_si128(_mm_cmpeq_epi8(v, nul), _mm_cmpeq_epi8(v, mark));
  }

  Masks masks(const std::uint8_t* block) const {
    Masks m;
    __m128i any_odd = nul;
    for (unsigned i = 0; i < 4; ++i) {
      const __m128i v = vector_at(block + 16 * i);
      m.cr |= bits_of(_mm_cmpeq_epi8(v, cr)) << (16 * i);
      m.lf |= bits_of(_mm_cmpeq_epi8(v, lf)) << (16 * i);
      any_odd = _mm_or_si128(any_odd, odd_in(v));
    }
    // NUL and 26 are rare: their mask is made only when one is there.
    if (_mm_movemask_epi8(any_odd) != 0) {
      for (unsigned i = 0; i < 4; ++i) m.odd |= bits_of(odd_in(vector_at(block + 16 * i))) << (16 * i);
    }
    return m;
  }

  // The LF rule compares each byte with the one before it, loaded one
  // byte further back.
  Quick quick(const std::uint8_t* blocks) const {
    std::uint64_t ends[2] = {0, 0};
    __m128i odd = nul;
    for (unsigned i = 0; i < 8; ++i) {
      const __m128i v = vector_at(blocks + 16 * i);
      const __m128i before = vector_at(blocks + 16 * i - 1);
      ends[i / 4] |= bits_of(_mm_cmpeq_epi8(v, cr)) << (16 * (i % 4));
      odd = _mm_or_si128(odd, _mm_andnot_si128(_mm_cmpeq_epi8(before, cr), _mm_cmpeq_epi8(v, lf)));
      odd = _mm_or_si128(odd, odd_in(v));
    }
    return {ends[0], ends[1], _mm_movemask_epi8(odd) == 0};
  }

  // One vector of a run: its line ends counted per byte lane (a compare
  // gives -1 where it holds), its bytes that are not plain gathered.
  void count_in(const std::uint8_t* at, __m128i& count, __m128i& odd) const {
    const __m128i v = vector_at(at);
    count = _mm_sub_epi8(count, _mm_cmpeq_epi8(v, cr));
    const __m128i after_cr = _mm_cmpeq_epi8(vector_at(at - 1), cr);
    odd = _mm_or_si128(odd, _mm_andnot_si128(after_cr, _mm_cmpeq_epi8(v, lf)));
    odd = _mm_or_si128(odd, odd_in(v));
  }

  // Two counts, taking every other vector (at most 128 line ends in a
  // lane of each), and two gatherings.
  Run run(const std::uint8_t* blocks) const {
    __m128i count[2] = {nul, nul};
    __m128i odd[2] = {nul, nul};
    for (const std::uint8_t* at = blocks; at != blocks + run_bytes; at += 2 * block_bytes) {
      for (unsigned i = 0; i < 8; i += 2) {
        count_in(at + 16 * i, count[0], odd[0]);
        count_in(at + 16 * i + 16, count[1], odd[1]);
      }
    }
    const __m128i all_odd = _mm_or_si128(odd[0], odd[1]);
    const __m128i sums = _mm_add_epi64(_mm_sad_epu8(count[0], nul), _mm_sad_epu8(count[1], nul));
    const auto lines = static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
                       static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    return {lines, _mm_movemask_epi8(all_odd) == 0};
  }
};

inline std::uint64_t ones(std::uint64_t mask) { return ones_by_halves(mask); }

#include "services/line_scan_blocks.inc"
#undef TN_SCAN_TARGET

}  // namespace
}  // namespace sse2_scan

// AVX2, with the bit instructions that come with it: two 32-byte vectors
// per block. Built for any x86-64 and run only where the CPU has them.
namespace avx2_scan {
namespace {

#define TN_SCAN_TARGET [[gnu::target("avx2,bmi,bmi2,popcnt")]]

TN_SCAN_TARGET inline std::uint64_t bits_of(__m256i bytes) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes));
}

TN_SCAN_TARGET inline __m256i vector_at(const std::uint8_t* bytes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

struct Scanner {
  __m256i cr, lf, odd_table;

  TN_SCAN_TARGET Scanner()
      : cr(_mm256_set1_epi8(static_cast<char>(carriage_return))),
        lf(_mm256_set1_epi8(static_cast<char>(line_feed))),
        // A byte is NUL or 26 when the entry for its low four bits is the
        // byte itself: 0 at 0 and 26 at 10; bytes from 128 on look up 0.
        odd_table(_mm256_setr_epi8(0, -1, -1, -1, -1, -1, -1, -1, -1, -1, end_mark, -1, -1, -1, -1,
                                   -1, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, end_mark, -1, -1,
                                   -1, -1, -1)) {}

  TN_SCAN_TARGET __m256i odd_in(__m256i v) const {
    return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(odd_table, v), v);
  }

  TN_SCAN_TARGET Masks masks(const std::uint8_t* block) const {
    const __m256i low = vector_at(block);
    const __m256i high = vector_at(block + 32);
    Masks m;
    m.cr = bits_of(_mm256_cmpeq_epi8(low, cr)) | bits_of(_mm256_cmpeq_epi8(high, cr)) << 32;
    m.lf = bits_of(_mm256_cmpeq_epi8(low, lf)) | bits_of(_mm256_cmpeq_epi8(high, lf)) << 32;
    m.odd = bits_of(odd_in(low)) | bits_of(odd_in(high)) << 32;
    return m;
  }

  // The LF rule compares each byte with the one before it, loaded one
  // byte further back.
  TN_SCAN_TARGET Quick quick(const std::uint8_t* blocks) const {
    __m256i v[4];
    __m256i ends[4];
    __m256i odd = _mm256_setzero_si256();
    for (unsigned i = 0; i < 4; ++i) {
      v[i] = vector_at(blocks + 32 * i);
      ends[i] = _mm256_cmpeq_epi8(v[i], cr);
      const __m256i after_cr = _mm256_cmpeq_epi8(vector_at(blocks + 32 * i - 1), cr);
      odd = _mm256_or_si256(odd, _mm256_andnot_si256(after_cr, _mm256_cmpeq_epi8(v[i], lf)));
      odd = _mm256_or_si256(odd, odd_in(v[i]));
    }
    return {bits_of(ends[0]) | bits_of(ends[1]) << 32, bits_of(ends[2]) | bits_of(ends[3]) << 32,
            _mm256_testz_si256(odd, odd) != 0};
  }

  // One vector of a run: its line ends counted per byte lane (a compare
  // gives -1 where it holds), its bytes that are not plain gathered.
  TN_SCAN_TARGET void count_in(const std::uint8_t* at, __m256i& count, __m256i& odd) const {
    const __m256i v = vector_at(at);
    count = _mm256_sub_epi8(count, _mm256_cmpeq_epi8(v, cr));
    const __m256i after_cr = _mm256_cmpeq_epi8(vector_at(at - 1), cr);
    odd = _mm256_or_si256(odd, _mm256_andnot_si256(after_cr, _mm256_cmpeq_epi8(v, lf)));
    odd = _mm256_or_si256(odd, odd_in(v));
  }

  // Two counts and two gatherings (at most 64 line ends in a lane of
  // each), so that the vectors of a pair of blocks do not wait for each
  // other.
  TN_SCAN_TARGET Run run(const std::uint8_t* blocks) const {
    __m256i count[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
    __m256i odd[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
    for (const std::uint8_t* at = blocks; at != blocks + run_bytes; at += 2 * block_bytes) {
      count_in(at, count[0], odd[0]);
      count_in(at + 32, count[1], odd[1]);
      count_in(at + 64, count[0], odd[0]);
      count_in(at + 96, count[1], odd[1]);
    }
    const __m256i all_odd = _mm256_or_si256(odd[0], odd[1]);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i sums =
        _mm256_add_epi64(_mm256_sad_epu8(count[0], zero), _mm256_sad_epu8(count[1], zero));
    const __m128i halves =
        _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    const auto lines = static_cast<std::uint64_t>(_mm_cvtsi128_si64(halves)) +
                       static_cast<std::uint64_t>(_mm_extract_epi64(halves, 1));
    return {lines, _mm256_testz_si256(all_odd, all_odd) != 0};
  }
};

TN_SCAN_TARGET inline std::uint64_t ones(std::uint64_t mask) {
  return static_cast<std::uint64_t>(__builtin_popcountll(mask));
}

#include "services/line_scan_blocks.inc"
#undef TN_SCAN_TARGET

// What the C library found at start: it asked the processor then, and
// asking again (CPUID) is dear on a virtual machine, several microseconds
// each.
bool avx2_runs_here() {
  return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2) &&
         CPU_FEATURE_ACTIVE(POPCNT);
}

}  // namespace
}  // namespace avx2_scan

#endif  // TARNIVELLO_VECTOR_SCAN

namespace {

// The bytes that end a run of ordinary line bytes.
constexpr std::array<bool, 256> line_stops = [] {
  std::array<bool, 256> stops{};
  stops[nul] = stops[line_feed] = stops[carriage_return] = stops[end_mark] = true;
  return stops;
}();

}  // namespace

// Every byte that ends a run is below 32, so groups of bytes are tested for
// a byte below 32 before any is looked at alone: 16 at a time with SSE2, 8
// in a 64-bit word without it.
std::size_t skip_ordinary_line_bytes(const std::uint8_t* buffer, std::size_t at,
                                     std::size_t end) {
#if defined(TARNIVELLO_VECTOR_SCAN)
  const __m128i highest_control = _mm_set1_epi8(31);
  while (end - at >= 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + at));
    // A byte is below 32 exactly when min(byte, 31) equals it.
    int controls = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, highest_control), bytes));
    while (controls != 0) {
      int index = __builtin_ctz(static_cast<unsigned>(controls));
      if (line_stops[buffer[at + static_cast<std::size_t>(index)]]) {
        return at + static_cast<std::size_t>(index);
      }
      controls &= controls - 1;
    }
    at += 16;
  }
#else
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t highs = 0x8080808080808080ull;
  while (end - at >= 8) {
    std::uint64_t word;
    std::memcpy(&word, buffer + at, sizeof word);
    // Nonzero exactly when one of the eight bytes is below 32.
    if (((word - ones * 32) & ~word & highs) != 0) {
      for (std::size_t i = 0; i < 8; ++i) {
        if (line_stops[buffer[at + i]]) return at + i;
      }
    }
    at += 8;
  }
#endif
  while (at < end && !line_stops[buffer[at]]) ++at;
  return at;
}

LineScan best_line_scan() {
#if defined(TARNIVELLO_VECTOR_SCAN)
  return avx2_scan::avx2_runs_here() ? LineScan::avx2 : LineScan::sse2;
#else
  return LineScan::portable;
#endif
}

bool line_scan_available(LineScan scan) {
  switch (scan) {
    case LineScan::none:
    case LineScan::portable:
      return true;
#if defined(TARNIVELLO_VECTOR_SCAN)
    case LineScan::sse2:
      return true;
    case LineScan::avx2:
      return avx2_scan::avx2_runs_here();
#else
    case LineScan::sse2:
    case LineScan::avx2:
      return false;
#endif
  }
  return false;
}

const char* line_scan_name(LineScan scan) {
  switch (scan) {
    case LineScan::none: return "none";
    case LineScan::portable: return "portable";
    case LineScan::sse2: return "SSE2";
    case LineScan::avx2: return "AVX2";
  }
  return "?";
}

PlainLines take_plain_lines(LineScan scan, const std::uint8_t* bytes, std::size_t start,
                            std::size_t fill, std::uint64_t limit) {
  if (start >= fill || limit == 0) return {0, start, 0, 0};
  switch (scan) {
    case LineScan::none:
      break;
    case LineScan::portable:
      return portable_scan::take(bytes, start, fill, limit);
#if defined(TARNIVELLO_VECTOR_SCAN)
    case LineScan::sse2:
      return sse2_scan::take(bytes, start, fill, limit);
    case LineScan::avx2:
      return avx2_scan::take(bytes, start, fill, limit);
#else
    case LineScan::sse2:
    case LineScan::avx2:
      break;
#endif
  }
  return {0, start, 0, 0};
}

}  // namespace tarnivello
