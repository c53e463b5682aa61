#pragma once
// What the host's reports become: the failure numbers that the file
// services raise when the host refuses or fails one of their requests, all
// in one table, by operation, report and device.
#include <string>

#include "platform/host/file_system.hpp"
#include "platform/host/host_error.hpp"
#include "services/failure.hpp"

namespace tarnivello {

// The requests to the host that may be refused or fail.
enum class HostOperation {
  open_for_reading,
  open_for_writing,  // a file that exists, to be replaced
  creation,          // the file for a name at which nothing stands
  read,
  write,   // a flush of the write buffer
  commit,  // a written file stored and put in its name's place
  close,
};

// The failure number of a report other than none. Device trouble comes
// first and is the same for every operation; device tells a character
// device from a disk file. A request that a termination signal broke off
// becomes device trouble too, but the failure never shows: the step
// helper sees the signal and ends the run on it. Opens are always of a
// disk file: the host tells a device only once it is open.
FailureNumber host_failure(HostOperation operation, platform::HostError error, bool device);

// The cause of a report: what the host said about it, in plain words where
// it said nothing, followed by whom the run acted as where the host says
// that decided it, and the host path it named, or else the name as given.
Cause host_cause(platform::HostError error, const platform::HostCause& said,
                 const std::string& name = {});

// Raises the failure of a report other than none, with its cause.
[[noreturn]] void raise_host_failure(HostOperation operation, platform::HostError error,
                                     const platform::HostCause& said, bool device = false,
                                     const std::string& name = {});

// A write that stored fewer bytes than it was given: 61 "Disk full", 57 for
// a device.
FailureNumber short_write_failure(bool device);
[[noreturn]] void raise_short_write(bool device, const platform::HostCause& said);

}  // namespace tarnivello
