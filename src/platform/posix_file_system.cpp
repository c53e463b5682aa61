#include "platform/posix_file_system.hpp"

namespace tarnivello::platform {

// STUB
struct PosixFileSystem::ReadAhead {};
PosixFileSystem::PosixFileSystem() = default;
PosixFileSystem::~PosixFileSystem() = default;
std::optional<std::vector<std::string>> PosixFileSystem::current_directory(char) { return {}; }
HostError PosixFileSystem::open(const HostPath&, OpenMode, Handle&) { return HostError::file_not_found; }
HostError PosixFileSystem::create(const HostPath&, Handle&) { return HostError::access_denied; }
HostError PosixFileSystem::truncate(Handle) { return HostError::io_error; }
HostError PosixFileSystem::read(Handle, std::uint8_t*, std::size_t, std::size_t& d) { d = 0; return HostError::io_error; }
HostError PosixFileSystem::write(Handle, const std::uint8_t*, std::size_t, std::size_t& s) { s = 0; return HostError::io_error; }
HostError PosixFileSystem::close(Handle) { return HostError::none; }
bool PosixFileSystem::is_character_device(Handle) { return false; }
HostError PosixFileSystem::set_raw(Handle) { return HostError::none; }
HostError resolve_host_path(const HostPath&, std::string&) { return HostError::path_not_found; }

}  // namespace tarnivello::platform
