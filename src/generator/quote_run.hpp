#pragma once
// The run from start to end: the banner, the settings, the quote pick, both
// quote screens and "Done!". One Program object holds all the state of one
// run, so a test can start a fresh one.
#include "generator/settings.hpp"
#include "platform/host.hpp"
#include "services/channel_table.hpp"
#include "services/console.hpp"
#include "services/failure_trap.hpp"
#include "services/random_clock.hpp"
#include "services/text.hpp"
#include "services/text_reader.hpp"
#include "services/text_writer.hpp"

namespace tarnivello {

inline constexpr char banner_title[] = "Tarnivello version 1.5";
inline constexpr char banner_author[] = "By Ostravelin";
// Exactly 31 characters: the maker's board and its (fictional) number.
inline constexpr char banner_maker[] = "The Velin Den BBS (212)555-0142";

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
  explicit Program(platform::Host& host);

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

// Runs the whole program on the given host; gives the exit status.
int run_program(platform::Host& host);

// The program on this machine's terminal, file system and clock.
int quote_run();

}  // namespace tarnivello
