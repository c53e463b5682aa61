#pragma once
// Completing a file name the DOS way: drive, current directory, upper
// case, "." and "..", the 8.3 form and the characters a name may hold. The
// completed path decides which names are refused (64) and whether two
// names are the same file; the host path, built alongside, keeps every
// component whole and as typed, for the host to look up.
#include <string>

#include "platform/host/file_system.hpp"
#include "services/text.hpp"

namespace tarnivello {

inline constexpr std::size_t longest_completed_path = 129;

struct CompletedName {
  std::string completed_path;  // e.g. "C:\SBBS\TEXT\QUOTE.ANS"
  platform::HostPath host_path;
};

// The one check of a name before anything else is done with it: an empty
// name fails with 52.
void require_name(const Text& name);

// Whether the name is one of the device names KYBD:, SCRN:, CONS:, COM1:,
// COM2:, LPT1:, LPT2:, LPT3: or PIPE: (letters in either case). Gives the
// four letters upper-cased, or an empty string.
std::string device_name(const Text& name);

// Letters a to z upper-cased, every other byte kept: the one letter-case
// rule of DOS names.
std::string dos_upper_case(std::string name);

// Completes a name that is not a device name (an empty one fails as
// require_name says). Raises 68 when
// the current directory of the named drive cannot be had and 64 for every
// name rule.
CompletedName complete_name(const Text& name, platform::FileSystem& files);

}  // namespace tarnivello
