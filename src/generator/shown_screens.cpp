/*
 * Routes each call by its handle: one found in held_ is served from memory, and an unknown one is
 * passed on to host_. hold() adds entries, write() appends to them, and commit() or close()
 * removes them, so a held handle must not be used after either call, as it would then go to the
 * host.
 */
#include "generator/shown_screens.hpp"

#include "services/name_completion.hpp"

namespace tarnivello {

using platform::HostError;

HostError ShownScreens::hold(const platform::HostPath& path, platform::Handle& handle) {
  Held file;
  file.name = platform::host_path_text(path);
  // Compares the last component only, so the directory plays no part; an empty path is never the
  // shown one.
  file.shown = !path.components.empty() &&
               dos_upper_case(path.components.back()) == dos_upper_case(shown_);
  handle = next_handle_++;
  held_.emplace(handle, std::move(file));
  return HostError::none;
}

HostError ShownScreens::open(const platform::HostPath& path, platform::OpenMode mode,
                             platform::Handle& handle) {
  if (mode == platform::OpenMode::read) return host_.open(path, mode, handle);
  return hold(path, handle);
}

HostError ShownScreens::create(const platform::HostPath& path, platform::Handle& handle) {
  return hold(path, handle);
}

HostError ShownScreens::write(platform::Handle handle, const std::uint8_t* data,
                              std::size_t size, std::size_t& stored) {
  auto found = held_.find(handle);
  if (found == held_.end()) return host_.write(handle, data, size, stored);
  found->second.bytes.append(reinterpret_cast<const char*>(data), size);
  stored = size;
  return HostError::none;
}

HostError ShownScreens::sync(platform::Handle handle) {
  return held_.count(handle) ? HostError::none : host_.sync(handle);
}

HostError ShownScreens::commit(platform::Handle handle) {
  auto found = held_.find(handle);
  if (found == held_.end()) return host_.commit(handle);
  // Runs before the erase, since the bytes live in the entry.
  if (found->second.shown) terminal_.write_screen(found->second.bytes);
  held_.erase(found);
  return HostError::none;
}

HostError ShownScreens::close(platform::Handle handle) {
  // A held file closed without a commit is dropped and never shown.
  if (held_.erase(handle) != 0) return HostError::none;
  return host_.close(handle);
}

std::string ShownScreens::host_path(platform::Handle handle) const {
  auto found = held_.find(handle);
  return found == held_.end() ? host_.host_path(handle) : found->second.name;
}

}  // namespace tarnivello
