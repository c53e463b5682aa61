#pragma once
// What the services' tests share: the failure a call raises, the exit
// status a road out of the run ends with, and the services wired together
// on a file system of the test's choosing and a fake console terminal.
#include <optional>
#include <utility>

#include "platform/fakes/fake_terminal.hpp"
#include "platform/fakes/memory_file_system.hpp"
#include "services/channel_table.hpp"
#include "services/console.hpp"
#include "services/failure.hpp"
#include "services/failure_trap.hpp"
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

}  // namespace tarnivello::testing
