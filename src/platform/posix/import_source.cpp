#include "platform/posix/import_source.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/posix/process_settings.hpp"

namespace tarnivello::platform {

namespace {

constexpr std::size_t block = 1 << 16;

ImportSource failed(std::string reason) {
  ImportSource source;
  source.reason = std::move(reason);
  return source;
}

ImportSource failed_by_errno() { return failed(std::strerror(errno)); }

ImportSource interrupted() {
  ImportSource source;
  source.outcome = ImportSource::Outcome::interrupted;
  return source;
}

// Everything the descriptor gives up to its end, into `bytes`.
ImportSource read_all(int descriptor, bool disk_file, std::string& bytes) {
  for (;;) {
    // A disk file never blocks; anything else is waited on, so that a
    // signal ends the wait.
    if (arrived_signal() != 0) return interrupted();
    if (!disk_file && wait_for(descriptor, POLLIN, -1) == Readiness::signalled) {
      return interrupted();
    }
    std::size_t had = bytes.size();
    if (had >= largest_import_source) {
      return failed("larger than 1 GiB, far more than any quote list needs");
    }
    bytes.resize(had + block);
    ssize_t count =
        retrying_unless_terminated([&] { return ::read(descriptor, bytes.data() + had, block); });
    if (count < 0) {
      if (errno == EINTR) return interrupted();
      return failed_by_errno();
    }
    bytes.resize(had + static_cast<std::size_t>(count));
    if (count == 0) break;
  }
  ImportSource source;
  source.outcome = ImportSource::Outcome::read;
  return source;
}

// Closes a descriptor of the import's own on every road out.
struct OwnDescriptor {
  int descriptor = -1;
  ~OwnDescriptor() {
    if (descriptor >= 0) ::close(descriptor);
  }
};

ImportSource read_and_convert(const std::string& name, ListForm form, Characters characters) {
  OwnDescriptor own;
  int descriptor = 0;  // standard input, for "-"
  if (name != "-") {
    // A pipe without a writer yet is waited for, as any reader of it waits.
    own.descriptor = retrying_unless_terminated(
        [&] { return ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); });
    if (own.descriptor < 0) return errno == EINTR ? interrupted() : failed_by_errno();
    descriptor = own.descriptor;
  }
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) return failed_by_errno();
  if (S_ISDIR(info.st_mode)) return failed(std::strerror(EISDIR));
  std::string bytes;
  bool disk_file = S_ISREG(info.st_mode);
  if (disk_file && info.st_size > 0) {
    bytes.reserve(std::min(static_cast<std::size_t>(info.st_size), largest_import_source) + block);
  }
  ImportSource source = read_all(descriptor, disk_file, bytes);
  if (source.outcome == ImportSource::Outcome::read) source.list = convert_list(bytes, form, characters);
  return source;
}

}  // namespace

ImportSource read_import_source(const std::string& name, ListForm form, Characters characters) {
  try {
    return read_and_convert(name, form, characters);
  } catch (const std::bad_alloc&) {
    return failed("out of memory");
  }
}

ConvertedList convert_typed_text(std::string_view utf8) {
  return convert_list(utf8, ListForm::lines);
}

}  // namespace tarnivello::platform
