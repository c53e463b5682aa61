#pragma once
// What a POSIX errno value means as a host report.
#include "platform/host/host_error.hpp"

namespace tarnivello::platform {

// Maps a POSIX errno value onto a host report.
HostError host_error_from_errno(int error_number) noexcept;

}  // namespace tarnivello::platform
