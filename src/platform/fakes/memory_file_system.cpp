/*
 * Keeps the whole tree in one flat map, nodes_, where a full path is the key and directories are
 * nodes of their own. open() and create() turn a HostPath into a key through resolve() and store
 * it with a position under a new handle. read(), write() and truncate() then work straight on the
 * node's bytes, so a write is visible through contents() at once. The operations with a fail_ slot
 * use up a report set there before they touch any file.
 */
#include "platform/fakes/memory_file_system.hpp"

#include <algorithm>
#include <cstring>

namespace tarnivello::platform {

namespace {

// Drops empty parts, so "/BBS//TN.CFG" gives "BBS" and "TN.CFG", and "/" gives an empty list.
std::vector<std::string> split(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// Changes ASCII letters only and ignores the locale; other bytes must match exactly.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Names a path in a failure report when no key is available. It keeps the caller's spelling and
// leaves out the drive and empty components.
std::string path_as_given(const HostPath& path) {
  std::string text;
  for (const auto& part : path.components) {
    if (!part.empty()) text += "/" + part;
  }
  return text.empty() ? "/" : text;
}

// Empties the slot as it reads it, so an injected report strikes one operation and the next runs
// normally.
template <class T>
std::optional<T> take(std::optional<T>& slot) {
  std::optional<T> value = slot;
  slot.reset();
  return value;
}

}  // namespace

MemoryFileSystem::MemoryFileSystem() { nodes_["/"] = Node{"", true, false, {}}; }

// Records the path only for a real error, so a success leaves the last cause in place. It hands
// the error back so that callers can report and return in one step.
HostError MemoryFileSystem::noted(HostError error, std::string path) {
  if (error != HostError::none) cause_ = HostCause{std::move(path), {}};
  return error;
}

// Gives the upper-cased key, not the spelling used at open, and an empty string for an unknown
// handle.
std::string MemoryFileSystem::host_path(Handle handle) const {
  auto found = handles_.find(handle);
  return found == handles_.end() ? std::string() : found->second.key;
}

// Every lookup must use this form: "/bbs//tn.cfg" becomes "/BBS/TN.CFG". The root is the one key
// that ends in a slash.
std::string MemoryFileSystem::key_of(const std::string& path) {
  std::string key;
  for (const auto& part : split(path)) key += "/" + upper(part);
  return key.empty() ? "/" : key;
}

// Creates each missing level on the way down. try_emplace leaves an existing node alone, so the
// first spelling of a directory stays.
void MemoryFileSystem::add_directory(const std::string& path) {
  std::string key;
  for (const auto& part : split(path)) {
    key += "/" + upper(part);
    nodes_.try_emplace(key, Node{part, true, false, {}});
  }
}

// Replaces any node already at this path. The path needs at least one component, because
// parts.back() is undefined on an empty list.
void MemoryFileSystem::add_file(const std::string& path, const std::string& bytes) {
  auto parts = split(path);
  std::string parent;
  // Written as i + 1 < size() because size() - 1 would wrap around for an empty list.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) parent += "/" + parts[i];
  if (!parent.empty()) add_directory(parent);
  nodes_[key_of(path)] = Node{parts.back(), false, false, bytes};
}

void MemoryFileSystem::add_device(const std::string& path) {
  add_file(path, "");
  nodes_[key_of(path)].device = true;
}

bool MemoryFileSystem::exists(const std::string& path) const {
  return nodes_.count(key_of(path)) != 0;
}

// A missing file and an empty one both give an empty string; exists() tells them apart.
std::string MemoryFileSystem::contents(const std::string& path) const {
  auto found = nodes_.find(key_of(path));
  return found == nodes_.end() ? std::string() : found->second.bytes;
}

std::vector<std::string> MemoryFileSystem::names_in(const std::string& directory) const {
  std::string prefix = key_of(directory);
  if (prefix != "/") prefix += "/";
  std::vector<std::string> names;
  for (const auto& [key, node] : nodes_) {
    // Keeps direct children only: for "/BBS/" the key "/BBS/TN.CFG" passes, while "/BBS/SUB/A" has
    // a further slash and fails. The size test keeps the root from listing itself.
    if (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0 &&
        key.find('/', prefix.size()) == std::string::npos) {
      names.push_back(node.name);
    }
  }
  return names;
}

void MemoryFileSystem::set_current_directory(const std::string& path) {
  add_directory(path);
  current_ = split(path);
}

std::optional<std::vector<std::string>> MemoryFileSystem::current_directory(char drive) {
  if (drive != 'C') return std::nullopt;
  return current_;
}

// Turns a path into a key, and sets error on every way out. Each parent must exist as a directory.
// With parent_only the last component is not looked up, which lets create() name a new file but
// leaves it to check for a directory there.
std::optional<std::string> MemoryFileSystem::resolve(const HostPath& path, bool parent_only,
                                                     HostError& error) const {
  if (path.drive != 'C') {
    error = HostError::no_such_unit;
    return std::nullopt;
  }
  std::vector<std::string> parts;
  for (const auto& part : path.components) {
    if (!part.empty()) parts.push_back(part);
  }
  std::string key;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    key += "/" + upper(parts[i]);
    auto found = nodes_.find(key);
    if (found == nodes_.end() || !found->second.directory) {
      error = HostError::path_not_found;
      return std::nullopt;
    }
  }
  if (parts.empty()) {
    error = HostError::access_denied;  // the root is a directory
    return std::nullopt;
  }
  key += "/" + upper(parts.back());
  if (!parent_only) {
    auto found = nodes_.find(key);
    if (found == nodes_.end()) {
      error = HostError::file_not_found;
      return std::nullopt;
    }
    if (found->second.directory) {
      error = HostError::access_denied;
      return std::nullopt;
    }
  }
  error = HostError::none;
  return key;
}

HostError MemoryFileSystem::open(const HostPath& path, OpenMode mode, Handle& handle) {
  if (auto injected = take(fail_open)) return noted(*injected, path_as_given(path));
  HostError error;
  auto key = resolve(path, false, error);
  if (!key) return noted(error, path_as_given(path));
  handle = next_handle_++;
  // The position starts at 0 for writing too, so new bytes overlay the old ones and a longer old
  // tail stays until truncate().
  handles_[handle] = OpenFile{*key, mode, 0};
  return HostError::none;
}

HostError MemoryFileSystem::create(const HostPath& path, Handle& handle) {
  if (auto injected = take(fail_create)) return noted(*injected, path_as_given(path));
  HostError error;
  auto key = resolve(path, true, error);
  if (!key) return noted(error, path_as_given(path));
  auto found = nodes_.find(*key);
  // resolve() did not look at the last component, so without this check a directory would be
  // replaced by a file.
  if (found != nodes_.end() && found->second.directory) {
    return noted(HostError::access_denied, *key);
  }
  std::string name = path.components.back();
  nodes_[*key] = Node{name, false, false, {}};
  handle = next_handle_++;
  handles_[handle] = OpenFile{*key, OpenMode::write, 0};
  return HostError::none;
}

HostError MemoryFileSystem::truncate(Handle handle) {
  if (auto injected = take(fail_truncate)) return noted(*injected, host_path(handle));
  auto& file = handles_.at(handle);
  // Writing 3 bytes over "abcdef" and then cutting leaves just those 3.
  nodes_[file.key].bytes.resize(file.position);
  return HostError::none;
}

HostError MemoryFileSystem::read(Handle handle, std::uint8_t* buffer, std::size_t size,
                                 std::size_t& delivered) {
  // Logged before the injected failure, so failed requests are counted as well.
  read_requests.push_back(size);
  delivered = 0;
  if (auto injected = take(fail_read)) return noted(*injected, host_path(handle));
  auto& file = handles_.at(handle);
  const std::string& bytes = nodes_[file.key].bytes;
  // At or past the end delivered stays 0, which readers take as the end of the file.
  if (file.position < bytes.size()) {
    delivered = std::min(size, bytes.size() - file.position);
    std::memcpy(buffer, bytes.data() + file.position, delivered);
    file.position += delivered;
  }
  return HostError::none;
}

HostError MemoryFileSystem::write(Handle handle, const std::uint8_t* data, std::size_t size,
                                  std::size_t& stored) {
  write_requests.push_back(size);
  stored = 0;
  if (auto injected = take(fail_write)) return noted(*injected, host_path(handle));
  auto& file = handles_.at(handle);
  Node& node = nodes_[file.key];
  // A device takes everything: no bytes are kept, the position stays and space_left is not used
  // up.
  if (node.device) {
    stored = size;
    return HostError::none;
  }
  stored = size;
  if (space_left) {
    // With 5 bytes left and 8 asked for, 5 are stored, none remain, and disk_full is reported
    // although those 5 stay in the file.
    stored = std::min(size, *space_left);
    *space_left -= stored;
  }
  std::string& bytes = node.bytes;
  // Only ever grows the file, so overwriting its middle keeps what follows.
  if (bytes.size() < file.position + stored) bytes.resize(file.position + stored);
  std::memcpy(bytes.data() + file.position, data, stored);
  file.position += stored;
  return stored < size ? noted(HostError::disk_full, file.key) : HostError::none;
}

HostError MemoryFileSystem::close(Handle handle) {
  // Fetched before the erase, since the handle's path is gone afterwards. The handle is released
  // even when an injected failure is reported.
  std::string path = host_path(handle);
  handles_.erase(handle);
  if (auto injected = take(fail_close)) return noted(*injected, path);
  return HostError::none;
}

bool MemoryFileSystem::is_character_device(Handle handle) {
  return nodes_[handles_.at(handle).key].device;
}

HostError MemoryFileSystem::set_raw(Handle) { return HostError::none; }

}  // namespace tarnivello::platform
