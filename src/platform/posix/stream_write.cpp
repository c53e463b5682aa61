/*
 * Sends a buffer out in as many partial writes as it takes and turns the way that ended into the
 * caller's error. write_fully loops until all is stored or something stops it, and write_report
 * maps the WriteOutcome it returns to a HostError, passing the path and cause to causes.
 */
#include "platform/posix/stream_write.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/posix/process_settings.hpp"

namespace tarnivello::platform {

WriteOutcome write_fully(int descriptor, const std::uint8_t* data, std::size_t size,
                         std::size_t& stored, bool stream, int wait_milliseconds) {
  using Kind = WriteOutcome::Kind;
  using Clock = std::chrono::steady_clock;
  stored = 0;
  auto deadline = Clock::now() + std::chrono::milliseconds(wait_milliseconds);
  while (stored < size) {
    // Looked at before each write, so EINTR below leads back here, where a termination signal ends
    // the loop and another lets it go on.
    if (arrived_signal() != 0) return {Kind::interrupted};
    ssize_t count = ::write(descriptor, data + stored, size - stored);
    if (count < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return {Kind::failed, errno};
      // Rounded up: 0.4 ms left waits 1 ms, where truncation would give 0 and time out early.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      Readiness ready = left.count() > 0
                            ? wait_for(descriptor, POLLOUT, static_cast<int>(left.count()))
                            : Readiness::timed_out;
      if (ready == Readiness::signalled) return {Kind::interrupted};
      if (ready == Readiness::timed_out) return {Kind::timed_out};
      continue;
    }
    // At least one byte was asked for, so retrying after 0 could spin forever.
    if (count == 0) return {Kind::no_room};
    stored += static_cast<std::size_t>(count);
    if (stream) deadline = Clock::now() + std::chrono::milliseconds(wait_milliseconds);
  }
  return {Kind::written};
}

HostError write_report(const WriteOutcome& outcome, HostCauses& causes, const std::string& path,
                       int wait_milliseconds) {
  switch (outcome.kind) {
    case WriteOutcome::Kind::written:
      break;
    case WriteOutcome::Kind::interrupted:
      return causes.interrupted(path);
    case WriteOutcome::Kind::timed_out:
      return causes.refused(HostError::not_ready, path, 0,
                            "took no byte for " + duration_words(wait_milliseconds));
    case WriteOutcome::Kind::no_room:
      return causes.refused(HostError::disk_full, path, 0, "no room for the data");
    case WriteOutcome::Kind::failed:
      // Only this kind carries an errno from write_fully.
      return causes.storing_failed(outcome.error_number, path);
  }
  return HostError::none;
}

}  // namespace tarnivello::platform
