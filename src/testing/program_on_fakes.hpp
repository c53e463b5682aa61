#pragma once
// A whole program on fakes for the generator's tests: an in-memory file
// system with the current directory C:\BBS and an output directory C:\OUT,
// a console terminal and a clock that stands still.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "generator/program.hpp"
#include "platform/host/fakes/fake_terminal.hpp"
#include "platform/host/fixed_clock.hpp"
#include "platform/host/fakes/memory_file_system.hpp"
#include "testing/service_fixtures.hpp"

namespace tarnivello::testing {

inline constexpr char default_saying[] = "Here is your quote of the day :";
inline constexpr char golden_quote[] = "Well begun is half done.";

struct ProgramOnFakes {
  platform::MemoryFileSystem files;
  platform::FakeTerminal terminal;
  platform::FixedClock clock;
  platform::Host host{files, terminal, clock};
  Program program{host};

  ProgramOnFakes() {
    files.set_current_directory("/BBS");
    files.add_directory("/OUT");
  }

  // The run's values as after reading a settings file that the setup
  // dialogue wrote with the default saying, and a picked golden quote.
  void use_default_settings() {
    RunState& s = program.state;
    s.settings.output_directory = "C:\\OUT";
    s.settings.saying = default_saying;
    s.settings.colour_slots = {1, 10, 12, 15, 2, 13, 15, 12, 11};
    s.centring_column = 24;
    s.quote = golden_quote;
  }

  // Runs the body, for which the run must not end: an ending fails the
  // test. Gives whether the run went on.
  template <class Body>
  bool goes_on(Body&& body) {
    std::optional<int> status = status_of(std::forward<Body>(body));
    if (status) ADD_FAILURE() << "the run ended: " << terminal.output;
    return !status;
  }

  // Runs one screen writer on a freshly opened channel and gives the file.
  template <class Writer>
  std::string screen(Writer write_screen, int channel, const char* name) {
    goes_on([&] {
      program.writer.open_output(std::string("C:\\OUT\\") + name, channel);
      write_screen(program);
      program.writer.close_all();
    });
    return files.contents(std::string("/OUT/") + name);
  }
};

// Sayings by length and the centring column that each gives: the number
// of blanks before the saying on both screens.
struct Centring {
  std::size_t saying_length;
  float column;
  std::size_t blanks;
};
inline constexpr Centring centring_cases[] = {
    {0, 40, 40}, {30, 25, 25}, {31, 24, 24}, {78, 1, 1}, {79, 0, 0}, {80, 0, 0}, {81, -1, 0},
};

// A saying of that many bytes: letters, blank-free so no field rule trims it.
inline std::string saying_of(std::size_t length) {
  std::string saying;
  for (std::size_t i = 0; i < length; ++i) saying += static_cast<char>('a' + i % 26);
  return saying;
}

// A golden file of this directory's testdata. The build names the directory:
// __FILE__ need not be a path that leads there (-ffile-prefix-map).
inline std::string golden(const char* name) {
  std::filesystem::path path = std::filesystem::path(TARNIVELLO_TESTDATA) / name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file's lines, each without its CR LF; a last piece without CR LF is
// kept as it is, so a stray byte after the last line end shows.
inline std::vector<std::string> crlf_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) break;
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

}  // namespace tarnivello::testing
