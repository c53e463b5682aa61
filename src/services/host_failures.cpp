/*
 * Turns a host error, the operation that met it and the kind of target into one failure number,
 * and what the host said into a cause to go with it. The number comes from three constant tables
 * searched in a fixed order, the first match winning: trouble that ignores the operation, then
 * exact pairs of operation and error, then a default for the operation. The cause is built
 * separately, with a table of plain words as the fallback. The raising functions join the two
 * halves and do not return; no state is kept between calls.
 */
#include "services/host_failures.hpp"

#include <utility>

#include "services/failure.hpp"

namespace tarnivello {

using platform::HostError;
using enum FailureNumber;

namespace {

// The two numbers differ only for not_ready and unknown_medium; the other rows repeat one number
// so that the lookup needs no special case.
struct DeviceTrouble {
  HostError error;
  FailureNumber disk;
  FailureNumber device;
};

// Trouble with the medium or the device becomes a failure at once, at any
// operation, tested in this order as the PC's critical-error reports are.
constexpr DeviceTrouble device_trouble[] = {
    {HostError::sharing_violation, permission_denied, permission_denied},
    {HostError::write_protected, permission_denied, permission_denied},
    {HostError::no_such_unit, device_unavailable, device_unavailable},
    {HostError::out_of_paper, out_of_paper, out_of_paper},
    {HostError::write_fault, device_fault, device_fault},
    {HostError::not_ready, disk_not_ready, device_timeout},
    {HostError::unknown_medium, disk_media_error, device_io_error},
    {HostError::io_error, device_io_error, device_io_error},
    {HostError::interrupted, device_io_error, device_io_error},
};

// A row matches only when both operation and error agree. It holds a single number because the
// lookup returns it without asking whether a device was reached.
struct Refusal {
  HostOperation operation;
  HostError error;
  FailureNumber failure;
};

// The other reports that have a failure of their own at an operation.
constexpr Refusal refusals[] = {
    {HostOperation::open_for_reading, HostError::path_not_found, path_not_found},
    {HostOperation::open_for_reading, HostError::access_denied, path_file_access_error},
    {HostOperation::open_for_reading, HostError::not_a_file, path_file_access_error},
    {HostOperation::open_for_writing, HostError::path_not_found, path_not_found},
    {HostOperation::open_for_writing, HostError::access_denied, path_file_access_error},
    {HostOperation::open_for_writing, HostError::shared_directory, permission_denied},
    {HostOperation::creation, HostError::path_not_found, path_not_found},
    {HostOperation::creation, HostError::shared_directory, permission_denied},
    {HostOperation::creation, HostError::access_denied, path_file_access_error},
    {HostOperation::creation, HostError::no_directory_entry, too_many_files},
    {HostOperation::creation, HostError::disk_full, too_many_files},
    {HostOperation::commit, HostError::disk_full, disk_full},
};

// An operation needs a row here, since this is what makes the lookup total: an error in neither
// earlier table still gets a number that suits the request.
struct Otherwise {
  HostOperation operation;
  FailureNumber disk;
  FailureNumber device;
};

// Every report that neither table above names.
constexpr Otherwise otherwise[] = {
    {HostOperation::open_for_reading, file_not_found, file_not_found},
    {HostOperation::open_for_writing, too_many_files, too_many_files},
    {HostOperation::creation, too_many_files, too_many_files},
    {HostOperation::read, path_file_access_error, device_io_error},
    {HostOperation::write, path_file_access_error, device_io_error},
    {HostOperation::commit, path_file_access_error, device_io_error},
    {HostOperation::close, path_file_access_error, device_io_error},
};

// An error without a row leaves the reason empty, so a new HostError needs its words added here as
// well.
struct Words {
  HostError error;
  const char* words;
};

// What a report means, for a host that gave no words of its own.
constexpr Words plain_words[] = {
    {HostError::file_not_found, "the file does not exist"},
    {HostError::path_not_found, "a directory of the path does not exist"},
    {HostError::access_denied, "access denied"},
    {HostError::not_a_file, "not a regular file"},
    {HostError::sharing_violation, "locked by another process"},
    {HostError::shared_directory, "others may write the directory"},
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

// Path and reason fall back independently: a host that named a path but gave no reason keeps its
// path and gets plain words. With neither a host path nor a name, the path stays empty.
Cause host_cause(HostError error, const platform::HostCause& said, const std::string& name) {
  Cause cause{said.path.empty() ? name : said.path, said.reason};
  if (cause.reason.empty()) {
    for (const auto& entry : plain_words) {
      if (entry.error == error) cause.reason = entry.words;
    }
  }
  // Appended only after the fallback. Were it added earlier, the reason would no longer be empty
  // and the plain words would be skipped.
  if (!said.acting_as.empty()) cause.reason += " (" + said.acting_as + ")";
  return cause;
}

// The order of the loops is the rule. Creation on a write-protected disk stops in the first table
// with permission_denied and never reaches the too_many_files default of creation.
FailureNumber host_failure(HostOperation operation, HostError error, bool device) {
  for (const auto& trouble : device_trouble) {
    if (trouble.error == error) return device ? trouble.device : trouble.disk;
  }
  for (const auto& refusal : refusals) {
    if (refusal.operation == operation && refusal.error == error) return refusal.failure;
  }
  // Reached by pairs without a row of their own: a read reporting disk_full gives
  // path_file_access_error for a disk file and device_io_error for a device.
  for (const auto& other : otherwise) {
    if (other.operation == operation) return device ? other.device : other.disk;
  }
  return device_io_error;  // not reached: every operation has its row above
}

void raise_host_failure(HostOperation operation, HostError error,
                        const platform::HostCause& said, bool device, const std::string& name) {
  raise_failure(host_failure(operation, error, device), host_cause(error, said, name));
}

FailureNumber short_write_failure(bool device) { return device ? device_io_error : disk_full; }

// A short write comes with no host error, so the words of disk_full are borrowed. No name is
// passed on, so the path is empty unless the host named one.
void raise_short_write(bool device, const platform::HostCause& said) {
  Cause cause = host_cause(HostError::disk_full, said);
  // The test looks at what the host said, not at cause.reason, which host_cause has already filled
  // with the disk wording by now.
  if (device && said.reason.empty()) cause.reason = "the device took only part of the data";
  raise_failure(short_write_failure(device), std::move(cause));
}

}  // namespace tarnivello
