#pragma once
// A small file of the run's own in a directory the run holds, kept between
// runs as a cache: read only when nobody else could have written it, and
// written by whole replacement (a temporary name of the usual prefix, then
// a rename over the name, which replaces a link and never follows one),
// unsynced: a torn or lost one is simply not trusted. Every trouble is
// silent; the name keeps what it held.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/host/file_system.hpp"

namespace tarnivello::platform {

// The file at the name in the directory given open, never followed: only a
// regular file of the process's effective user with one link, writable by
// nobody else (with an ACL, its mask shows in the group bits) and of at
// most `most` bytes; nothing otherwise.
std::optional<FileSystem::KeptFile> read_kept_file(int directory, const std::string& name,
                                                   std::size_t most = FileSystem::most_kept);

// Puts the bytes at the name in the directory given open, mode 0600, as the
// process's effective user. False when it could not; the name is as it was.
bool write_kept_file(int directory, const std::string& name, std::span<const std::uint8_t> bytes);

}  // namespace tarnivello::platform
