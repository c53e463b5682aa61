/*
 * Turns errno values into host reports by searching a fixed table from the top. Several values
 * share one report, so the errno cannot be recovered from the result.
 */
#include "platform/posix/errno_mapping.hpp"

#include <cerrno>

namespace tarnivello::platform {

namespace {

// Rows need distinct numbers, as the first match wins. On Linux EAGAIN equals EWOULDBLOCK, so it
// is a sharing violation too.
struct ErrnoMapping {
  int error_number;
  HostError error;
};

// errno values the host gives for file operations, and what they mean here.
constexpr ErrnoMapping errno_mappings[] = {
    {ENOENT, HostError::file_not_found},
    {ENOTDIR, HostError::path_not_found},
    {ENAMETOOLONG, HostError::path_not_found},
    {ELOOP, HostError::path_not_found},
    {EACCES, HostError::access_denied},
    {EPERM, HostError::access_denied},
    {EISDIR, HostError::access_denied},
    {EEXIST, HostError::access_denied},
    {EWOULDBLOCK, HostError::sharing_violation},
    {ETXTBSY, HostError::sharing_violation},
    {EBUSY, HostError::sharing_violation},
    {EMFILE, HostError::too_many_open_files},
    {ENFILE, HostError::too_many_open_files},
    {ENOSPC, HostError::disk_full},
    {EDQUOT, HostError::disk_full},
    {EFBIG, HostError::disk_full},
    {ENOMEM, HostError::out_of_memory},
    {EROFS, HostError::write_protected},
    {ENXIO, HostError::no_such_unit},
    {ENODEV, HostError::no_such_unit},
    {ENOMEDIUM, HostError::not_ready},
    {EMEDIUMTYPE, HostError::unknown_medium},
    {EIO, HostError::io_error},
    {EINTR, HostError::interrupted},  // only once a termination signal is noted
};

}  // namespace

// Call it only after a failure: 0 has no row and would come back as io_error. Callers that need
// another meaning test errno first, as PosixFileSystem::replace does for ENOSPC.
HostError host_error_from_errno(int error_number) noexcept {
  for (const auto& mapping : errno_mappings) {
    if (mapping.error_number == error_number) return mapping.error;
  }
  return HostError::io_error;
}

}  // namespace tarnivello::platform
