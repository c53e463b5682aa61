#include "services/host_failures.hpp"

#include <utility>

#include "services/failure.hpp"

namespace tarnivello {

using platform::HostError;

namespace {

struct DeviceTrouble {
  HostError error;
  int disk;
  int device;
};

// Trouble with the medium or the device becomes a failure at once, at any
// operation, tested in this order as the PC's critical-error reports are.
constexpr DeviceTrouble device_trouble[] = {
    {HostError::sharing_violation, 70, 70},  // Permission denied
    {HostError::write_protected, 70, 70},    // Permission denied
    {HostError::no_such_unit, 68, 68},       // Device unavailable
    {HostError::out_of_paper, 27, 27},       // Out of paper
    {HostError::write_fault, 25, 25},        // Device fault
    {HostError::not_ready, 71, 24},          // Disk not ready, Device timeout
    {HostError::unknown_medium, 72, 57},     // Disk-media error, Device I/O error
    {HostError::io_error, 57, 57},           // Device I/O error
    {HostError::interrupted, 57, 57},
};

struct Refusal {
  HostOperation operation;
  HostError error;
  int failure;
};

// The other reports that have a failure of their own at an operation.
constexpr Refusal refusals[] = {
    {HostOperation::open_for_reading, HostError::path_not_found, 76},  // Path not found
    {HostOperation::open_for_reading, HostError::access_denied, 75},   // Path/File access error
    {HostOperation::open_for_writing, HostError::path_not_found, 76},
    {HostOperation::open_for_writing, HostError::access_denied, 75},
    {HostOperation::creation, HostError::path_not_found, 76},
    {HostOperation::creation, HostError::access_denied, 75},
    {HostOperation::creation, HostError::no_directory_entry, 67},  // Too many files
    {HostOperation::creation, HostError::disk_full, 67},
    {HostOperation::commit, HostError::disk_full, 61},  // Disk full
};

struct Otherwise {
  HostOperation operation;
  int disk;
  int device;
};

// Every report that neither table above names.
constexpr Otherwise otherwise[] = {
    {HostOperation::open_for_reading, 53, 53},  // File not found
    {HostOperation::open_for_writing, 67, 67},  // Too many files
    {HostOperation::creation, 67, 67},
    {HostOperation::read, 75, 57},  // Path/File access error, Device I/O error
    {HostOperation::write, 75, 57},
    {HostOperation::commit, 75, 57},
    {HostOperation::close, 75, 57},
};

struct Words {
  HostError error;
  const char* words;
};

// What a report means, for a host that gave no words of its own.
constexpr Words plain_words[] = {
    {HostError::file_not_found, "the file does not exist"},
    {HostError::path_not_found, "a directory of the path does not exist"},
    {HostError::access_denied, "access denied"},
    {HostError::sharing_violation, "locked by another process"},
    {HostError::too_many_open_files, "no free file handle"},
    {HostError::no_directory_entry, "no room for a new file"},
    {HostError::disk_full, "no room for the data"},
    {HostError::out_of_memory, "out of memory"},
    {HostError::write_protected, "write-protected"},
    {HostError::no_such_unit, "no such drive or device"},
    {HostError::out_of_paper, "out of paper"},
    {HostError::write_fault, "write fault"},
    {HostError::not_ready, "not ready"},
    {HostError::unknown_medium, "a medium of unknown type"},
    {HostError::io_error, "input/output error"},
    {HostError::interrupted, "broken off by a termination signal"},
};

}  // namespace

Cause host_cause(HostError error, const platform::HostCause& said, const std::string& name) {
  Cause cause{said.path.empty() ? name : said.path, said.reason};
  if (cause.reason.empty()) {
    for (const auto& entry : plain_words) {
      if (entry.error == error) cause.reason = entry.words;
    }
  }
  return cause;
}

int host_failure(HostOperation operation, HostError error, bool device) {
  for (const auto& trouble : device_trouble) {
    if (trouble.error == error) return device ? trouble.device : trouble.disk;
  }
  for (const auto& refusal : refusals) {
    if (refusal.operation == operation && refusal.error == error) return refusal.failure;
  }
  for (const auto& other : otherwise) {
    if (other.operation == operation) return device ? other.device : other.disk;
  }
  return 57;  // not reached: every operation has its row above
}

void raise_host_failure(HostOperation operation, HostError error,
                        const platform::HostCause& said, bool device, const std::string& name) {
  raise_failure(host_failure(operation, error, device), host_cause(error, said, name));
}

int short_write_failure(bool device) { return device ? 57 : 61; }

void raise_short_write(bool device, const platform::HostCause& said) {
  Cause cause = host_cause(HostError::disk_full, said);
  if (device && said.reason.empty()) cause.reason = "the device took only part of the data";
  raise_failure(short_write_failure(device), std::move(cause));
}

}  // namespace tarnivello
