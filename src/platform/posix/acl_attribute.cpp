/*
 * Reads the attribute in two calls, one for its size and one for its bytes, and starts over when
 * it grew in between.
 */
#include "platform/posix/acl_attribute.hpp"

#include <sys/types.h>
#include <sys/xattr.h>

#include <cerrno>

#include "platform/posix/access_acl.hpp"

namespace tarnivello::platform {

int read_access_acl(int descriptor, std::string& value) {
  value.clear();
  const std::string proc = "/proc/self/fd/" + std::to_string(descriptor);
  bool by_path = false;
  auto get = [&](void* into, std::size_t size) {
    return by_path ? ::getxattr(proc.c_str(), access_acl_name, into, size)
                   : ::fgetxattr(descriptor, access_acl_name, into, size);
  };
  // The rounds bound the retries; a switch to /proc uses up one, leaving three for reading.
  for (int round = 0; round < 4; ++round) {
    ssize_t size = get(nullptr, 0);
    if (size < 0 && errno == EBADF && !by_path) {
      by_path = true;  // opened as a path only
      continue;
    }
    if (size < 0) return errno == ENODATA || errno == ENOTSUP ? 0 : errno;
    value.resize(static_cast<std::size_t>(size));
    ssize_t got = get(value.data(), value.size());
    if (got >= 0) {
      // The value may have shrunk since its size was asked, so the unused tail is cut off.
      value.resize(static_cast<std::size_t>(got));
      return 0;
    }
    value.clear();
    if (errno != ERANGE) return errno == ENODATA || errno == ENOTSUP ? 0 : errno;
    // It grew meanwhile: once more.
  }
  return ERANGE;
}

}  // namespace tarnivello::platform
