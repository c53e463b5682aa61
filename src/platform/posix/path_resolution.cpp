#include "platform/posix/path_resolution.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <vector>

#include "platform/posix/descriptor.hpp"
#include "platform/posix/directory_listing.hpp"

namespace tarnivello::platform {

std::string existing_host_path(const HostPath& path) {
  std::string resolved;
  struct stat info {};
  if (resolve_host_path(path, resolved) != HostError::none ||
      ::stat(resolved.c_str(), &info) != 0) {
    return host_path_text(path);
  }
  return resolved;
}

std::optional<std::string> working_directory() {
  std::vector<char> buffer(256);
  while (!::getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

std::string joined(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

std::string parent_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

namespace {

char folded(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool same_ignoring_case(const std::string& a, const char* b) {
  std::size_t length = std::strlen(b);
  if (a.size() != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (folded(a[i]) != folded(b[i])) return false;
  }
  return true;
}

std::optional<std::string> entry_ignoring_case(int directory, const std::string& name,
                                               ListFrom from) {
  std::optional<std::string> best;
  int error_number = list_directory(directory, from, [&](const char* entry) {
    if (same_ignoring_case(name, entry) && (!best || *best > entry)) best = entry;
    return true;
  });
  if (error_number != 0) return std::nullopt;
  return best;
}

namespace {

// The entry of the directory whose name matches in any letter case.
std::optional<std::string> entry_at_path_ignoring_case(const std::string& directory,
                                                       const std::string& name) {
  Descriptor descriptor(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!descriptor) return std::nullopt;
  return entry_ignoring_case(descriptor.get(), name, ListFrom::start);
}

// One component of the walk: `current` becomes the path of `name` within
// it, spelt as found there, and reports whether it is missing or a file
// where a directory is wanted. `exact_reason` is what a stat of the exact
// spelling gave, when the caller already knows (0: it was found).
HostError walk_into(std::string& current, const std::string& name, bool last,
                    std::optional<int> exact_reason = std::nullopt) {
  std::string candidate = joined(current, name);
  struct stat info {};
  int reason = 0;
  if (exact_reason) {
    reason = *exact_reason;
  } else if (::stat(candidate.c_str(), &info) != 0) {
    reason = errno;
  }
  bool found = reason == 0;
  if (!found && reason == ENOENT) {
    if (auto match = entry_at_path_ignoring_case(current, name)) {
      candidate = joined(current, *match);
      found = ::stat(candidate.c_str(), &info) == 0;
      reason = found ? 0 : errno;
    }
  }
  if (!last) {
    if (found && !S_ISDIR(info.st_mode)) return HostError::path_not_found;
    if (!found && (reason == ENOENT || reason == ENOTDIR)) return HostError::path_not_found;
    // Other reasons (a directory that may not be searched) are left to
    // the open, which reports them.
  }
  current = std::move(candidate);
  return HostError::none;
}

}  // namespace

HostError resolve_host_path(const HostPath& path, std::string& resolved) {
  if (path.drive != 'C') return HostError::no_such_unit;
  std::vector<const std::string*> parts;
  for (const auto& component : path.components) {
    if (!component.empty()) parts.push_back(&component);  // doubled separators
  }
  // The whole path as spelt, in one call: when it names something, the walk
  // would find every component by that spelling. When only its last
  // component is missing, the walk would find the directory as spelt and
  // look for that component alone.
  if (!parts.empty()) {
    std::string directory = "/";
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) directory = joined(directory, *parts[i]);
    std::string whole = joined(directory, *parts.back());
    struct stat info {};
    if (::stat(whole.c_str(), &info) == 0) {
      resolved = std::move(whole);
      return HostError::none;
    }
    if (errno == ENOENT &&
        (parts.size() == 1 || (::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))) {
      walk_into(directory, *parts.back(), true, ENOENT);
      resolved = std::move(directory);
      return HostError::none;
    }
  }
  std::string current = "/";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    HostError error = walk_into(current, *parts[i], i + 1 == parts.size());
    if (error != HostError::none) return error;
  }
  resolved = std::move(current);
  return HostError::none;
}

}  // namespace tarnivello::platform
