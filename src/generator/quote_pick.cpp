#include "generator/quote_pick.hpp"

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/kept_marks.hpp"
#include "services/random_clock.hpp"

namespace tarnivello {

namespace {

constexpr std::uint64_t every_line = ~std::uint64_t{0};
// The last line a pick can draw: the count stops telling lines apart at
// 2^24.
constexpr auto last_line_drawn = static_cast<std::uint64_t>(single_counting_stops_at) - 1;

// The line asked for in place of the drawn one. A line the list does not
// have, or one past what the count can tell apart, ends the run at once:
// no answer to the setup questions could make it.
void choose_line(Program& p, std::uint64_t line) {
  RunState& s = p.state;
  p.step(pick_segment, 0x0040, [&] {
    std::string why;
    if (static_cast<double>(line) > static_cast<double>(s.line_count)) {
      why = "there is no line " + std::to_string(line) + ": the list has " +
            std::to_string(static_cast<std::uint64_t>(s.line_count)) + " lines";
    } else if (line >= static_cast<std::uint64_t>(single_counting_stops_at)) {
      why = "lines from " + std::to_string(static_cast<std::uint64_t>(single_counting_stops_at)) +
            " on cannot be chosen by their number";
    }
    if (!why.empty()) {
      Channel* list = p.channels.find(1);
      Cause cause{list ? list->host_path : quote_list_name, why};
      p.trap.end_with_report(Failure(FailureNumber::input_past_end_of_file, cause),
                             Location{pick_segment, 0x0040});
    }
    s.line_index = static_cast<float>(line);
  });
}

// The marks of a list are kept beside the first screen that is written by
// replacement, in the directory the run holds.
std::optional<platform::Handle> screen_beside(Program& p) {
  for (int number : {2, 3}) {
    Channel* screen = p.channels.find(number);
    if (screen && screen->mode == ChannelMode::output && !screen->device && screen->handle >= 0) {
      return screen->handle;
    }
  }
  return std::nullopt;
}

// Where the list's marks are kept, and the kept ones that may be trusted.
struct KeptPlace {
  std::optional<platform::Handle> beside;  // none: nothing is read or kept
  std::optional<LineMarks> marks;
};

// Only a list of a mark's stride of bytes or more can have a mark: a
// shorter one costs nothing more. Kept marks serve only when they decode,
// were noted at this stride, with the identity the list has now, and the
// racy rule trusts them.
KeptPlace look_for_kept_marks(Program& p) {
  KeptPlace place;
  Channel* list = p.channels.find(1);
  const std::uint64_t stride = p.reader.mark_stride();
  if (!list || list->mode != ChannelMode::input || list->device || stride == 0) return place;
  platform::FileSystem& files = p.host.files;
  const std::optional<platform::FileIdentity> identity = files.identity(list->handle);
  if (!identity || identity->size < stride) return place;
  place.beside = screen_beside(p);
  if (!place.beside) return place;
  const auto file = files.read_kept(*place.beside, kept_marks_name);
  if (!file) return place;
  std::optional<KeptMarks> kept = decode_kept_marks(file->bytes);
  if (!kept || kept->stride != stride || kept->identity != *identity ||
      !kept_marks_trusted(*identity, file->modified_seconds, file->modified_nanoseconds)) {
    return place;
  }
  place.marks = LineMarks{kept->identity, std::move(kept->marks)};
  return place;
}

// Kept marks are a cache: with no memory for them, there are none.
KeptPlace kept_place(Program& p) {
  try {
    return look_for_kept_marks(p);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

// The marks of a count from the top, kept for the next run once the
// screens are in place.
void keep_marks(Program& p, std::optional<platform::Handle> beside, const LineMarks& marks) {
  if (!beside || !marks.identity || marks.marks.empty()) return;
  try {
    std::vector<std::uint8_t> record =
        encode_kept_marks({*marks.identity, p.reader.mark_stride(), marks.marks});
    if (!record.empty()) {
      p.host.files.keep_when_settled(*beside, kept_marks_name, std::move(record));
    }
  } catch (const std::bad_alloc&) {
    // Nothing kept: the next run counts from the top.
  }
}

}  // namespace

void pick_quote(Program& p) {
  RunState& s = p.state;
  TextReader& r = p.reader;
  p.step(pick_segment, 0x0010, [&] {
    float seconds = time_of_day_seconds(p.host.clock);
    p.random.seed_random(static_cast<double>(seconds));
  });
  // Count the lines; the last one read stays in the quote. The count marks
  // where lines start, for the second reading; no line from 2^24 on can
  // be drawn. Marks kept by an earlier run over this very list, unchanged,
  // let it pass over every line before the last of them.
  KeptPlace kept = kept_place(p);
  LineMarks marks;
  if (kept.marks) {
    const std::uint64_t passed = r.take_lines_from_mark(1, *kept.marks, last_line_drawn, s.quote);
    if (passed != 0) {
      s.line_count = single_after_adding_ones(s.line_count, passed);
      marks = std::move(*kept.marks);
    }
  }
  const bool from_kept = !marks.marks.empty();
  if (!from_kept) r.mark_lines(1, static_cast<std::uint64_t>(single_counting_stops_at));
  for (;;) {
    // The fast path starts here: the plain lines that lie whole in the read
    // buffer, each the work of one end_of_file test, count and read_line
    // below, none of which could fail on it; the last goes into the quote.
    s.line_count = single_after_adding_ones(s.line_count, r.take_plain_lines(1, every_line, s.quote));
    // It ends here: the next line, which needs the byte rules or the next
    // block, goes step by step.
    bool more = false;
    p.step(pick_segment, 0x0018, [&] { more = r.end_of_file(1) == 0; });
    if (!more) break;
    p.step(pick_segment, 0x0020, [&] { s.line_count = s.line_count + 1.0f; });
    p.step(pick_segment, 0x0028, [&] { r.read_line_into(1, s.quote); });
  }
  s.list_shape = r.line_shape(1);
  if (!from_kept) {
    marks = r.take_line_marks(1);
    keep_marks(p, kept.beside, marks);
  }
  p.step(pick_segment, 0x0030, [&] { p.channels.close_channel(1); });
  p.step(pick_segment, 0x0038, [&] { r.open_input(quote_list_name, 1, quote_list_is_a_file); });
  if (p.options.line != 0) {
    choose_line(p, p.options.line);
  } else {
    p.step(pick_segment, 0x0040, [&] {
      // The product of two singles is exact in double precision.
      double product = static_cast<double>(p.random.next_random()) * s.line_count;
      s.line_index = static_cast<float>(floor_value(product));
    });
  }
  // Read up to line k; k = 0 leaves the last line of the count. Rounds of
  // plain lines go at once (the fast path), the rest step by step. When
  // the list is the one counted, unchanged, the first rounds go from the
  // last mark at or before line k: the lines before it are passed over.
  p.counted_loop(
      pick_segment, 0x0048, 0x0058, s.line_index,
      [&](std::uint64_t rounds) {
        std::uint64_t done = r.take_lines_from_mark(1, marks, rounds, s.quote);
        return done + r.take_plain_lines(1, rounds - done, s.quote);
      },
      [&] { p.step(pick_segment, 0x0050, [&] { r.read_line_into(1, s.quote); }); });
}

}  // namespace tarnivello
