#pragma once
// The program of one run: the services it calls, its program-wide values,
// and the step that every statement of the run goes through. One Program
// object holds all the state of one run, so a test can start a fresh one.
#include <array>
#include <cstdint>
#include <utility>

#include "platform/host.hpp"
#include "services/channel_table.hpp"
#include "services/console.hpp"
#include "services/failure_trap.hpp"
#include "services/random_clock.hpp"
#include "services/text.hpp"
#include "services/text_reader.hpp"
#include "services/text_writer.hpp"

namespace tarnivello {

// The values of TN.CFG: two reserved lines, the output directory, the
// saying and nine colour slots, one field per line.
struct Settings {
  Text reserved_text;
  float reserved_number = 0;
  Text output_directory;
  Text saying;
  std::array<float, 9> colour_slots{};  // slots 1 to 9 at indices 0 to 8
};

// The run's program-wide values.
struct RunState {
  Settings settings;
  float centring_column = 0;
  Text ansi_path;
  Text plain_path;
  Text quote;
  Text colour_escape;
  float line_count = 0;
  float line_index = 0;
  float loop_counter = 0;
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
    bool go_on = false;
    step(segment, start, [&] {
      state.loop_counter = 1;
      go_on = state.loop_counter <= limit;
    });
    while (go_on) {
      body();
      step(segment, advance, [&] {
        state.loop_counter = state.loop_counter + 1.0f;
        go_on = state.loop_counter <= limit;
      });
    }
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

}  // namespace tarnivello
