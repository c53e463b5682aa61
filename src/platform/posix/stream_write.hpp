#pragma once
// A write of a whole buffer to a descriptor that may be a stream (a
// character device, a pipe, a socket, opened without blocking), with a
// deadline: a stream that takes nothing for the whole wait is a device
// that is not ready, and the run never hangs on it, nor holds a lock for
// longer. Each byte a stream takes starts the wait again; a file's wait
// runs from the start. A termination signal (process_settings.hpp)
// breaks the write off; any other signal does not.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host/host_error.hpp"
#include "platform/posix/host_causes.hpp"

namespace tarnivello::platform {

struct WriteOutcome {
  enum class Kind {
    written,      // every byte
    interrupted,  // a termination signal came
    timed_out,    // the stream took no byte for the whole wait
    no_room,      // the write stored nothing (and told no error)
    failed,       // error_number says why
  };
  Kind kind = Kind::written;
  int error_number = 0;
};

// Writes size bytes of data; stored tells how many were written, however
// it ends. stream: the descriptor is a stream, whose wait starts again at
// each byte it takes.
WriteOutcome write_fully(int descriptor, const std::uint8_t* data, std::size_t size,
                         std::size_t& stored, bool stream, int wait_milliseconds);

// The report of a write's outcome for the file at path, a refusal noted
// in causes; wait_milliseconds is the wait the write had.
HostError write_report(const WriteOutcome& outcome, HostCauses& causes, const std::string& path,
                       int wait_milliseconds);

}  // namespace tarnivello::platform
