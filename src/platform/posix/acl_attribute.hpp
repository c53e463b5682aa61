#pragma once
// A file's access ACL attribute (system.posix_acl_access, access_acl.hpp)
// as the kernel hands it out, read through a descriptor of the file: one
// opened only as a path is read through /proc, which takes no more.
#include <string>

namespace tarnivello::platform {

// The attribute's value, empty when the file has none (or its file system
// keeps none) and on every failure; 0, or errno.
int read_access_acl(int descriptor, std::string& value);

}  // namespace tarnivello::platform
