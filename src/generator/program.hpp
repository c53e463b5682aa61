#pragma once
// The program of one run: the services it calls, its program-wide values,
// and the step that every statement of the run goes through. One Program
// object holds all the state of one run, so a test can start a fresh one.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "generator/run_options.hpp"
#include "platform/host/host.hpp"
#include "services/channel_table.hpp"
#include "services/console.hpp"
#include "services/failure_trap.hpp"
#include "services/random_clock.hpp"
#include "services/single_precision.hpp"
#include "services/text.hpp"
#include "services/text_reader.hpp"
#include "services/text_writer.hpp"

namespace tarnivello {

inline constexpr std::size_t settings_lines = 13;

// The values of TN.CFG: two reserved lines, the output directory, the
// saying and nine colour slots, one field per line.
struct Settings {
  Text reserved_text;
  float reserved_number = 0;
  Text output_directory;
  Text saying;
  std::array<float, 9> colour_slots{};  // slots 1 to 9 at indices 0 to 8
};

// How TN.CFG was read: where each value was found, for the warning of a
// value split off its line, and how the file's lines ended.
struct SettingsReading {
  // The line each value was read from (from 1), as an editor counts the
  // file's lines; 0 for one not read.
  std::array<std::uint64_t, settings_lines> lines{};
  // The CRs that ended no editor's line (no LF after them) before each
  // value's read began.
  std::array<std::uint64_t, settings_lines> lone_crs_before{};
  // A text value that began with a double quote, which ended it.
  std::array<bool, settings_lines> quoted{};
  LineShape shape;  // once the thirteenth value is read
};

// The run's program-wide values.
struct RunState {
  Settings settings;
  SettingsReading settings_reading;
  float centring_column = 0;
  Text ansi_path;
  Text plain_path;
  Text quote;
  Text colour_escape;
  float line_count = 0;
  float line_index = 0;
  float loop_counter = 0;
  // How the quote list's lines ended, as its counting found them.
  LineShape list_shape;
  // Where the screens go, in the host's words (for -v).
  std::string ansi_host_path;
  std::string plain_host_path;
  // The setup dialogue's own answers.
  Text setup_directory;
  Text setup_saying;
};

class Program {
 public:
  explicit Program(platform::Host& the_host)
      : host(the_host),
        channels(the_host.files),
        console(the_host.terminal),
        reader(channels),
        writer(channels, console),
        trap(channels, the_host.terminal) {}

  platform::Host& host;
  ChannelTable channels;
  Console console;
  TextReader reader;
  TextWriter writer;
  RandomGenerator random;
  FailureTrap trap;
  RunState state;
  RunOptions options;

  template <class Body>
  void step(std::uint16_t segment, std::uint16_t offset, Body&& body) {
    trap.step(Location{segment, offset}, std::forward<Body>(body));
  }

  // "For the loop counter from 1 to limit": the start (counter set and
  // tested) and each advance (counter raised and tested) are steps of their
  // own; the body, which makes its own steps, runs between them.
  template <class Body>
  void counted_loop(std::uint16_t segment, std::uint16_t start, std::uint16_t advance,
                    const float& limit, Body&& body) {
    counted_loop(segment, start, advance, limit, [](std::uint64_t) { return std::uint64_t{0}; },
                 std::forward<Body>(body));
  }

  // The same loop, where before each round `rounds_at_once(n)` may do the
  // work of up to n whole rounds (the body and the advance each), n being
  // the rounds left. It must not fail; it gives how many rounds it did,
  // and the counter is raised and tested as that many advances would.
  template <class AtOnce, class Body>
  void counted_loop(std::uint16_t segment, std::uint16_t start, std::uint16_t advance,
                    const float& limit, AtOnce&& rounds_at_once, Body&& body) {
    bool go_on = false;
    step(segment, start, [&] {
      state.loop_counter = 1;
      go_on = state.loop_counter <= limit;
    });
    while (go_on) {
      // The fast path starts here ...
      if (std::uint64_t done = rounds_at_once(rounds_left(state.loop_counter, limit))) {
        state.loop_counter = single_after_adding_ones(state.loop_counter, done);
        go_on = state.loop_counter <= limit;
        if (!go_on) break;
      }
      // ... and ends here: the next round goes step by step.
      body();
      step(segment, advance, [&] {
        state.loop_counter = state.loop_counter + 1.0f;
        go_on = state.loop_counter <= limit;
      });
    }
  }

 private:
  // How many rounds a counter at `counter` has left before it passes
  // `limit`; 0 (none at once) where whole numbers below 2^24 do not tell.
  static std::uint64_t rounds_left(float counter, float limit) {
    if (!(counter <= limit) || limit >= single_counting_stops_at || counter < 1 ||
        counter != floor_value(counter)) {
      return 0;
    }
    return static_cast<std::uint64_t>(floor_value(limit) - counter) + 1;
  }
};

// Segments of the failure report's locations, one per unit.
inline constexpr std::uint16_t run_segment = 0x1A20;
inline constexpr std::uint16_t settings_segment = 0x1A48;
inline constexpr std::uint16_t pick_segment = 0x1A6C;
inline constexpr std::uint16_t colour_segment = 0x1A91;
inline constexpr std::uint16_t ansi_segment = 0x1AB5;
inline constexpr std::uint16_t plain_segment = 0x1AE2;
inline constexpr std::uint16_t setup_segment = 0x1B07;
inline constexpr std::uint16_t import_segment = 0x1B58;
inline constexpr std::uint16_t settings_edit_segment = 0x1B7C;

}  // namespace tarnivello
