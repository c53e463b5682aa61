/*
 * Plays the host's file system in memory, with one map from upper-cased path to node holding every
 * directory, file, device and link. Opening for reading takes hold of a node's present bytes;
 * opening for writing, except on a device, gathers bytes in the handle, and the tree changes only
 * when commit puts them under their name. Commits made in a set are remembered with the nodes they
 * displaced, until settle_commits makes them final or undo_commits puts the old nodes back.
 * Operations on files and handles first ask injected() for a planned report, and failures pass
 * through noted(), which records the path concerned.
 */
#include "platform/host/fakes/memory_file_system.hpp"

#include <algorithm>
#include <cstring>

namespace tarnivello::platform {

namespace {

// Empty parts are dropped, so "/BBS//TN.CFG" and "BBS/TN.CFG/" both give BBS and TN.CFG, and "/"
// gives no parts at all.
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

// Only a to z change; bytes above 127 stay as they are, so names that differ in the case of an
// accented letter are different files.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Used for reports made before a key is known; it keeps the caller's spelling and leaves out the
// drive.
std::string path_as_given(const HostPath& path) {
  std::string text;
  for (const auto& part : path.components) {
    if (!part.empty()) text += "/" + part;
  }
  return text.empty() ? "/" : text;
}

// Empties the slot as it reads it, so a planned report is given once and the next operation goes
// through.
template <class T>
std::optional<T> take(std::optional<T>& slot) {
  std::optional<T> value = slot;
  slot.reset();
  return value;
}

// The number of links followed before giving up; it also ends a chain that leads back to itself.
constexpr int longest_link_chain = 8;

}  // namespace

MemoryFileSystem::MemoryFileSystem() { nodes_["/"] = Node{"", Kind::directory}; }

// A success leaves the earlier cause in place, so the cause recorded is that of the latest
// failure.
HostError MemoryFileSystem::noted(HostError error, std::string path) {
  if (error != HostError::none) cause_ = HostCause{std::move(path), {}};
  return error;
}

// Gives the upper-cased key, not the stored spelling, and an empty string for a handle that is not
// open.
std::string MemoryFileSystem::host_path(Handle handle) const {
  auto found = handles_.find(handle);
  return found == handles_.end() ? std::string() : found->second.key;
}

std::string MemoryFileSystem::key_of(const std::string& path) {
  std::string key;
  for (const auto& part : split(path)) key += "/" + upper(part);
  return key.empty() ? "/" : key;
}

// Adds each missing level on the way down. A node that exists already is left alone, so the first
// spelling of a name stays.
void MemoryFileSystem::add_directory(const std::string& path) {
  std::string key;
  for (const auto& part : split(path)) {
    key += "/" + upper(part);
    nodes_.try_emplace(key, Node{part, Kind::directory});
  }
}

// The path must name at least one component. An existing node is replaced whole, its read-only
// mark included, and the new version number changes the identity told to later readers.
void MemoryFileSystem::add_file(const std::string& path, const std::string& bytes) {
  auto parts = split(path);
  std::string parent;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) parent += "/" + parts[i];
  if (!parent.empty()) add_directory(parent);
  Node& node = nodes_[key_of(path)] = Node{parts.back(), Kind::file, bytes};
  node.version = ++versions_;
}

// The version stays, so the identity changes only if the length does. The bytes are a new string
// rather than an edit of the old one, so a handle already reading keeps what it opened. The path
// must exist.
void MemoryFileSystem::replace_keeping_identity(const std::string& path, const std::string& bytes) {
  nodes_.at(key_of(path)).bytes = std::make_shared<const std::string>(bytes);
}

void MemoryFileSystem::add_device(const std::string& path) {
  add_file(path, "");  // it delivers no bytes and swallows every one
  nodes_[key_of(path)].kind = Kind::device;
}

// The target is stored as a key and not checked, so a link may lead to nothing; followed() finds
// that out when the link is used.
void MemoryFileSystem::add_link(const std::string& path, const std::string& target) {
  add_file(path, "");
  Node& node = nodes_[key_of(path)];
  node.kind = Kind::link;
  node.target = key_of(target);
}

void MemoryFileSystem::set_read_only(const std::string& path) {
  nodes_.at(key_of(path)).read_only = true;
}

// Looks at the name itself: a link counts as existing even when its target does not.
bool MemoryFileSystem::exists(const std::string& path) const {
  return nodes_.count(key_of(path)) != 0;
}

bool MemoryFileSystem::is_link(const std::string& path) const {
  auto found = nodes_.find(key_of(path));
  return found != nodes_.end() && found->second.kind == Kind::link;
}

// Gives the node at the end of a chain of links, or null when a name is missing or the chain is
// too long. With a limit of 8 the loop looks at nine nodes, so eight links may be followed and the
// ninth node must be something else.
const MemoryFileSystem::Node* MemoryFileSystem::followed(const std::string& key) const {
  std::string at = key;
  for (int hop = 0; hop <= longest_link_chain; ++hop) {
    auto found = nodes_.find(at);
    if (found == nodes_.end()) return nullptr;
    if (found->second.kind != Kind::link) return &found->second;
    at = found->second.target;
  }
  return nullptr;
}

std::string MemoryFileSystem::contents(const std::string& path) const {
  const Node* node = followed(key_of(path));
  return node ? *node->bytes : std::string();
}

std::vector<std::string> MemoryFileSystem::names_in(const std::string& directory) const {
  // The closing slash keeps "/BBS" from matching "/BBS2/X". A further slash after the prefix marks
  // a deeper level: "/BBS/TN.CFG" is listed, "/BBS/A/B" is not.
  std::string prefix = key_of(directory);
  if (prefix != "/") prefix += "/";
  std::vector<std::string> names;
  for (const auto& [key, node] : nodes_) {
    if (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0 &&
        key.find('/', prefix.size()) == std::string::npos) {
      names.push_back(node.name);
    }
  }
  return names;
}

std::vector<std::string> MemoryFileSystem::all_paths() const {
  std::vector<std::string> paths;
  for (const auto& [key, node] : nodes_) paths.push_back(key);
  return paths;
}

void MemoryFileSystem::set_current_directory(const std::string& path) {
  add_directory(path);
  current_ = split(path);
}

std::optional<std::vector<std::string>> MemoryFileSystem::current_directory(char drive) {
  if (drive != 'C') return std::nullopt;
  return current_;
}

// Called once by each operation that can be made to fail, so a fault can be aimed at a request by
// its number. The hook runs before the operation looks at the tree, which therefore sees what the
// hook changed. A fault whose report is none only runs the hook and then falls through to the
// slot; one with a report leaves the slot filled for a later call.
std::optional<HostError> MemoryFileSystem::injected(std::optional<HostError>& slot) {
  ++requests_;
  if (fault && fault->request == requests_) {
    if (at_fault) at_fault();
    if (fault->report != HostError::none) return fault->report;
  }
  return take(slot);
}

// Numbers are not used again, so a handle kept after its close cannot reach another file.
Handle MemoryFileSystem::add_handle(OpenFile file) {
  Handle handle = next_handle_++;
  handles_[handle] = std::move(file);
  return handle;
}

// Turns a path into a key, checking that every component but the last is a directory; a link in
// the middle is not followed and counts as path_not_found. With parent_only the last component may
// be missing or of any kind, which is what create needs. Otherwise it must exist and not be a
// directory, though it may be a link.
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
    if (found == nodes_.end() || found->second.kind != Kind::directory) {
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
    if (found->second.kind == Kind::directory) {
      error = HostError::access_denied;
      return std::nullopt;
    }
  }
  error = HostError::none;
  return key;
}

HostError MemoryFileSystem::open(const HostPath& path, OpenMode mode, Handle& handle) {
  if (auto report = injected(fail_open)) return noted(*report, path_as_given(path));
  HostError error;
  auto key = resolve(path, false, error);
  if (!key) return noted(error, path_as_given(path));
  const Node& node = nodes_.at(*key);
  OpenFile file;
  // Through a link this stays the link's own key, so reports and the identity speak of the name
  // that was opened.
  file.key = *key;
  if (mode == OpenMode::read) {
    const Node* read = followed(*key);
    if (!read) return noted(HostError::file_not_found, *key);  // a link to nothing
    if (read->kind == Kind::directory) return noted(HostError::access_denied, *key);
    if (read->kind == Kind::device && !reads_devices) return noted(HostError::not_a_file, *key);
    // Shares the bytes as they are now. A later commit gives the node another string, and this
    // reader goes on with the old one.
    file.reading = read->bytes;
    file.device = read->kind == Kind::device;
    if (!file.device && tells_identity) {
      file.identity = FileIdentity{1, std::hash<std::string>{}(*key), read->bytes->size(),
                                   static_cast<std::int64_t>(read->version), 0, 0, 0};
    }
  } else if (node.kind == Kind::device) {
    file.use = Use::direct;
    file.device = true;
  } else {
    // A link is replaced, never written through.
    if (node.read_only) return noted(HostError::access_denied, *key);
    // Nothing in the tree changes yet: the file keeps its bytes until commit, and close without
    // commit leaves it as it was.
    file.use = Use::replacement;
    file.name = node.name;
  }
  handle = add_handle(std::move(file));
  return HostError::none;
}

// An existing file is no error here; like a file opened for writing, it is replaced at commit.
HostError MemoryFileSystem::create(const HostPath& path, Handle& handle) {
  if (auto report = injected(fail_create)) return noted(*report, path_as_given(path));
  HostError error;
  auto key = resolve(path, true, error);
  if (!key) return noted(error, path_as_given(path));
  auto found = nodes_.find(*key);
  if (found != nodes_.end() && found->second.kind == Kind::directory) {
    return noted(HostError::access_denied, *key);
  }
  OpenFile file;
  file.use = Use::replacement;
  file.key = *key;
  // Serves only if the name is still free at commit; otherwise the spelling already stored wins.
  file.name = path.components.back();
  handle = add_handle(std::move(file));
  return HostError::none;
}

HostError MemoryFileSystem::read(Handle handle, std::uint8_t* buffer, std::size_t size,
                                 std::size_t& delivered) {
  // Recorded before any fault, so failed requests are listed too.
  read_requests.push_back(size);
  delivered = 0;
  if (auto report = injected(fail_read)) return noted(*report, host_path(handle));
  OpenFile& file = handles_.at(handle);
  const std::string& bytes = *file.reading;
  // A file of 1000 bytes read 512 at a time delivers 512, then 488, then 0 with no error, which is
  // the end of the file.
  if (file.position < bytes.size()) {
    delivered = std::min(size, bytes.size() - file.position);
    std::memcpy(buffer, bytes.data() + file.position, delivered);
    file.position += delivered;
  }
  return HostError::none;
}

// Empty for an unknown handle, one opened for writing, a device, or when tells_identity was off at
// the open.
std::optional<FileIdentity> MemoryFileSystem::identity(Handle handle) {
  auto found = handles_.find(handle);
  return found == handles_.end() ? std::nullopt : found->second.identity;
}

// Leaves the handle's position alone, so it can be mixed with read. An offset at or past the end
// delivers 0 without an error.
HostError MemoryFileSystem::read_at(Handle handle, std::uint64_t offset, std::uint8_t* buffer,
                                    std::size_t size, std::size_t& delivered) {
  read_at_offsets.push_back(offset);
  delivered = 0;
  if (auto report = injected(fail_read_at)) return noted(*report, host_path(handle));
  OpenFile& file = handles_.at(handle);
  if (file.use != Use::input || file.device) return noted(HostError::io_error, file.key);
  const std::string& bytes = *file.reading;
  if (offset < bytes.size()) {
    delivered = std::min<std::size_t>(size, bytes.size() - offset);
    std::memcpy(buffer, bytes.data() + offset, delivered);
  }
  return HostError::none;
}

// A position past the end is accepted; the next read then delivers 0.
HostError MemoryFileSystem::seek(Handle handle, std::uint64_t offset) {
  seek_offsets.push_back(offset);
  if (auto report = injected(fail_seek)) return noted(*report, host_path(handle));
  OpenFile& file = handles_.at(handle);
  if (file.use != Use::input || file.device) return noted(HostError::io_error, file.key);
  file.position = static_cast<std::size_t>(offset);
  return HostError::none;
}

namespace {

// The key of a file named beside the one of that key.
std::string key_beside(const std::string& key, const std::string& name) {
  // Beside "/BBS/QUOTE.ANS" the name "x.dat" gives "/BBS/X.DAT".
  return key.substr(0, key.rfind('/')) + "/" + upper(name);
}

}  // namespace

// Kept files live in a map of their own, so exists and names_in do not see them. Only a handle
// that writes a replacement can ask, and a file larger than most_kept is treated as absent.
std::optional<FileSystem::KeptFile> MemoryFileSystem::read_kept(Handle beside,
                                                                const std::string& name) {
  auto open = handles_.find(beside);
  if (open == handles_.end() || open->second.use != Use::replacement) return std::nullopt;
  ++kept_reads;
  auto found = kept_files.find(key_beside(open->second.key, name));
  if (found == kept_files.end() || found->second.bytes.size() > most_kept) return std::nullopt;
  return found->second;
}

void MemoryFileSystem::keep_when_settled(Handle beside, const std::string& name,
                                         std::vector<std::uint8_t> bytes) {
  auto open = handles_.find(beside);
  if (open == handles_.end() || open->second.use != Use::replacement) return;
  // One file is held per handle, a second call replacing the first. It waits for the handle's
  // commit and then for settle_commits, which also gives it its time.
  keep_open_[beside] = {key_beside(open->second.key, name), KeptFile{std::move(bytes), 0, 0}};
}

HostError MemoryFileSystem::write(Handle handle, const std::uint8_t* data, std::size_t size,
                                  std::size_t& stored) {
  write_requests.push_back(size);
  stored = 0;
  if (auto report = injected(fail_write)) return noted(*report, host_path(handle));
  OpenFile& file = handles_.at(handle);
  if (file.use == Use::direct) {
    stored = size;
    return HostError::none;
  }
  stored = size;
  if (space_left) {
    // The space is shared by all files being written. With 100 bytes left, a request for 512
    // stores 100 and reports disk_full, and the next stores 0.
    stored = std::min(size, *space_left);
    *space_left -= stored;
  }
  file.written.append(reinterpret_cast<const char*>(data), stored);
  return stored < size ? noted(HostError::disk_full, file.key) : HostError::none;
}

HostError MemoryFileSystem::sync(Handle handle) {
  // Looked up only so that an unknown handle throws before the request is counted.
  handles_.at(handle);
  if (auto report = injected(fail_sync)) return noted(*report, host_path(handle));
  return HostError::none;
}

HostError MemoryFileSystem::commit(Handle handle) {
  // The handle is used up whatever the outcome, so after a failed commit the written bytes are
  // gone and there is nothing left to close.
  OpenFile file = std::move(handles_.at(handle));
  handles_.erase(handle);
  // A replacement that does not reach its name keeps nothing beside it.
  auto keep = keep_open_.find(handle);
  std::optional<std::pair<std::string, KeptFile>> to_keep;
  if (keep != keep_open_.end()) {
    to_keep = std::move(keep->second);
    keep_open_.erase(keep);
  }
  if (auto report = injected(fail_commit)) return noted(*report, file.key);
  if (file.use != Use::replacement) return HostError::none;
  auto found = nodes_.find(file.key);
  if (found != nodes_.end() && found->second.kind == Kind::directory) {
    // Nothing but a directory may take a directory's place.
    return noted(HostError::access_denied, file.key);
  }
  // An existing name keeps its spelling and whether it may be written; a
  // link becomes the file.
  if (commit_fault && ++commit_count_ == commit_fault->request) {
    return noted(commit_fault->report, file.key);
  }
  Node node{file.name, Kind::file, std::move(file.written)};
  node.version = ++versions_;
  // The displaced node is kept whole for undo_commits; it stays empty when the name was free,
  // which tells undo to remove the name.
  std::optional<Node> old;
  if (found != nodes_.end()) {
    node.name = found->second.name;
    node.read_only = found->second.read_only;
    old = found->second;
  }
  if (in_set_) commits_.emplace_back(file.key, std::move(old));
  nodes_[file.key] = std::move(node);
  if (to_keep) keep_committed_.push_back(std::move(*to_keep));
  // Outside a set each commit is final at once, and its kept file is stored with it.
  if (!in_set_) settle_commits();
  return HostError::none;
}

// Ends the set: the kept files become readable through read_kept, and with the displaced nodes
// forgotten a later undo has nothing to put back.
void MemoryFileSystem::settle_commits() {
  for (auto& [key, kept] : keep_committed_) {
    kept.modified_seconds = kept_time;
    kept_files[key] = std::move(kept);
  }
  keep_committed_.clear();
  commits_.clear();
  in_set_ = false;
}

HostError MemoryFileSystem::undo_commits() {
  keep_committed_.clear();
  auto undone = std::move(commits_);
  commits_.clear();
  in_set_ = false;
  if (undone.empty()) return HostError::none;
  // The tree stays as committed, but the set is over all the same, so a second call finds nothing
  // to undo.
  if (undo_fails) return noted(HostError::io_error, undone.back().first);
  // Newest first, because a name may be committed twice in a set: if A was replaced by B and then
  // by C, undoing C gives B and undoing B gives A. The other order would end with B.
  for (auto commit = undone.rbegin(); commit != undone.rend(); ++commit) {
    if (commit->second) {
      nodes_[commit->first] = *commit->second;
    } else {
      nodes_.erase(commit->first);
    }
  }
  return HostError::none;
}

HostError MemoryFileSystem::close(Handle handle) {
  // Taken before the erase, since the report below still needs the path. The handle is gone even
  // when a failure is reported, and an uncommitted replacement is dropped with its kept file.
  std::string path = host_path(handle);
  handles_.erase(handle);
  keep_open_.erase(handle);
  if (auto report = injected(fail_close)) return noted(*report, path);
  return HostError::none;
}

bool MemoryFileSystem::is_stream(Handle handle) {
  return handles_.at(handle).device;
}


std::string MemoryFileSystem::path_on_disk(const HostPath& path) {
  std::string key, found;
  for (const auto& part : path.components) {
    if (part.empty()) continue;
    key += "/" + upper(part);
    auto node = nodes_.find(key);
    // One missing component gives the whole path back as it was given, never a mixture of stored
    // and given spellings.
    if (path.drive != 'C' || node == nodes_.end()) return path_as_given(path);
    found += "/" + node->second.name;
  }
  return found.empty() ? "/" : found;
}

// The root is answered first because resolve refuses it.
DirectoryState MemoryFileSystem::directory_state(const HostPath& directory) {
  bool root = true;
  for (const auto& part : directory.components) root = root && part.empty();
  if (root && directory.drive == 'C') return DirectoryState::usable;
  HostError error = HostError::none;
  // parent_only is needed here, since without it resolve would refuse the very directory asked
  // about. The last component is then followed, so a link to a directory is usable, while a link
  // to nothing counts as missing.
  std::optional<std::string> key = resolve(directory, true, error);
  if (!key) return DirectoryState::missing;
  const Node* node = followed(*key);
  if (!node) return DirectoryState::missing;
  return node->kind == Kind::directory ? DirectoryState::usable : DirectoryState::not_a_directory;
}

}  // namespace tarnivello::platform
