#include "platform/posix/host_causes.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/posix/errno_mapping.hpp"
#include "platform/posix/trust_facts.hpp"

namespace tarnivello::platform {

namespace {

// Our own words for a request that a termination signal broke off.
constexpr char broken_off[] = "broken off by a termination signal";

// What the host says about the directory of a path that did not resolve:
// errno for it, or ENOTDIR when it is not a directory.
int directory_error(const std::string& path) {
  std::string directory = path.substr(0, std::max<std::size_t>(path.rfind('/'), 1));
  struct stat info {};
  if (::stat(directory.c_str(), &info) != 0) return errno;
  return S_ISDIR(info.st_mode) ? ENOENT : ENOTDIR;
}

}  // namespace

bool out_of_room(int error_number) { return error_number == ENOSPC || error_number == EDQUOT; }

std::string duration_words(int milliseconds) {
  return milliseconds % 1000 == 0 ? std::to_string(milliseconds / 1000) + " s"
                                  : std::to_string(milliseconds) + " ms";
}

HostError HostCauses::refused(HostError error, const std::string& path, int error_number,
                              std::string own_words) {
  cause_.path = path;
  cause_.reason = error_number != 0 ? std::strerror(error_number) : std::move(own_words);
  // Whom the run acted as decides what it may do.
  bool about_permission = error_number == EACCES || error_number == EPERM ||
                          error == HostError::shared_directory;
  cause_.acting_as = about_permission ? acting_as_ : std::string();
  return error;
}

HostError HostCauses::not_writable(const struct stat& status, const std::string& path,
                                   int error_number, uid_t user) {
  HostError error = refused(host_error_from_errno(error_number), path, error_number);
  if (error_number != EACCES || acting_as_.empty()) return error;
  // Root started the run for the user, and root may hand the directory over.
  if (auto mend = system_handover_mend(user, status, path)) {
    cause_.reason += " (" + acting_as_ + "); for the run to write there: " + *mend;
    cause_.acting_as.clear();
  }
  return error;
}

HostError HostCauses::last_error(const std::string& path) {
  int error_number = errno;
  HostError error = refused(host_error_from_errno(error_number), path, error_number);
  errno = error_number;  // for the caller's own tests of it
  return error;
}

HostError HostCauses::interrupted(const std::string& path) {
  return refused(HostError::interrupted, path, 0, broken_off);
}

HostError HostCauses::unresolved(HostError error, const HostPath& path) {
  if (error == HostError::no_such_unit) {
    return refused(error, "", 0,
                   std::string("no drive ") + path.drive + ": here (C: is the root directory)");
  }
  std::string given = host_path_text(path);  // it did not resolve: as given
  return refused(error, given, error == HostError::path_not_found ? directory_error(given) : 0);
}

HostError HostCauses::storing_failed(int error_number, const std::string& path) {
  if (out_of_room(error_number) || error_number == EFBIG) {
    return refused(HostError::disk_full, path, error_number);
  }
  return refused(host_error_from_errno(error_number), path, error_number);
}

}  // namespace tarnivello::platform
