#pragma once
// The cause of the file system's last refusal, as the host had it: the
// report it gives (from errno, errno_mapping.hpp), the path it was about
// and the host's words for why. Whom the run acts as is said after every
// cause about a permission, since it decides what the run may do.
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/host/file_system.hpp"

namespace tarnivello::platform {

// What the host's want of room means for the data of a file, and for a
// new name in a directory.
bool out_of_room(int error_number);

// Said of a wait in milliseconds: "10 s", "250 ms".
std::string duration_words(int milliseconds);

class HostCauses {
 public:
  const HostCause& last() const { return cause_; }
  const std::string& acting_as() const { return acting_as_; }
  void set_acting_as(std::string words) { acting_as_ = std::move(words); }

  // Notes a refusal: the report, what the host said (errno, or 0 for a
  // refusal of this layer's own, in own_words) and the path it was about.
  HostError refused(HostError error, const std::string& path, int error_number,
                    std::string own_words = {});
  // The report of errno for the file at path (errno is kept).
  HostError last_error(const std::string& path);
  // A request about path that a termination signal broke off.
  HostError interrupted(const std::string& path);
  // The report of an errno from storing data or placing a name.
  HostError storing_failed(int error_number, const std::string& path);
  // A path that resolve_host_path did not resolve.
  HostError unresolved(HostError error, const HostPath& path);
  // A directory (of that status) that user, whom the run acts as, may not
  // write: with the mend where root started the run for them.
  HostError not_writable(const struct stat& status, const std::string& path, int error_number,
                         uid_t user);

 private:
  HostCause cause_;
  std::string acting_as_;
};

}  // namespace tarnivello::platform
