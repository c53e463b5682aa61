#pragma once
// Host paths from DOS-style ones: each component looked up in its
// directory by its exact spelling first and then case-insensitively.
#include <optional>
#include <string>

#include "platform/host/file_system.hpp"
#include "platform/host/host_error.hpp"
#include "platform/posix/directory_listing.hpp"

namespace tarnivello::platform {

// The host path of a HostPath, each component looked up case-insensitively
// where the exact spelling does not exist; the whole path as spelt, and
// then its directory, are tried in one call each first. For a path whose
// last component does not exist, that component stays as given. Reports
// path_not_found when a directory of the path is missing, and no_such_unit
// for a drive other than C:.
HostError resolve_host_path(const HostPath& path, std::string& resolved);

// The host path of a HostPath where something stands at it, else the
// HostPath as spelt.
std::string existing_host_path(const HostPath& path);

// Whether two names are the same in any letter case (A to Z folded), as
// names are matched here.
bool same_ignoring_case(const std::string& a, const char* b);

// The entry of the directory given open whose name matches name in any
// letter case (A to Z folded); the lowest in byte order when there are
// several, so the choice never varies. Nothing when none does, or when the
// directory may not be read. from tells where its descriptor stands.
std::optional<std::string> entry_ignoring_case(int directory, const std::string& name,
                                               ListFrom from = ListFrom::anywhere);

// The process's working directory as the host names it; nothing when it
// cannot be had.
std::optional<std::string> working_directory();

// A directory's path and a name in it, joined.
std::string joined(const std::string& directory, const std::string& name);
// The directory above an absolute path's last component ("/" for the root
// and for what stands in it).
std::string parent_of(const std::string& path);

}  // namespace tarnivello::platform
