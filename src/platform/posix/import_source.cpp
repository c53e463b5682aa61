#include "platform/posix/import_source.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/posix/descriptor.hpp"
#include "platform/posix/given_paths.hpp"
#include "platform/posix/interrupted_calls.hpp"
#include "platform/posix/path_resolution.hpp"
#include "platform/posix/process_settings.hpp"
#include "platform/posix/trust_facts.hpp"
#include "platform/posix/trust_policy.hpp"

namespace tarnivello::platform {

namespace {

constexpr std::size_t block = 1 << 16;

ImportSource failed(std::string reason) {
  ImportSource source;
  source.reason = std::move(reason);
  return source;
}

ImportSource failed_by_errno() { return failed(std::strerror(errno)); }

ImportSource too_large() { return failed("larger than 1 GiB, far more than any quote list needs"); }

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
    if (had > largest_import_source) return too_large();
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

ImportSource refused(Refusal refusal) {
  ImportSource source;
  source.outcome = ImportSource::Outcome::refused;
  source.path = std::move(refusal.path);
  source.reason = std::move(refusal.reason);
  return source;
}

std::string kind_words(mode_t mode) {
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

ImportSource open_for_reading(const Descriptor& file, const struct stat& info, Descriptor& own);

// The source by its name, open for reading, once the trust rule let it be
// read for the user the run acts as (the process's): every link on the
// way, and the directory it stands in with those above it, as the output
// directory is held to. It is judged by what stands at its name, opened
// first as a path alone, so a device is never opened to be read: only a
// regular file of at most the limit or a FIFO is, never as a controlling
// terminal, a FIFO waiting for its writer.
ImportSource open_source(const std::string& name, Descriptor& own) {
  TracedPath traced = trace_path(AT_FDCWD, working_directory().value_or("."), name, true);
  const Descriptor directory = std::move(traced.directory);
  const bool kept_open = traced.file.valid();
  const uid_t user = ::geteuid();
  if (auto refusal = judge_given_links(traced.links, user, import_source_mend(name))) {
    return refused(std::move(*refusal));
  }
  if (traced.error_number != 0) return failed(std::strerror(traced.error_number));
  const Descriptor file =
      kept_open ? std::move(traced.file)
                : Descriptor(open_at_retrying(directory.get(), traced.last.c_str(),
                                              O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat status {}, info {};
  if (!file || ::fstat(file.get(), &info) != 0 || ::fstat(directory.get(), &status) != 0) {
    return failed_by_errno();
  }
  if (S_ISDIR(info.st_mode)) return failed(std::strerror(EISDIR));
  if (kept_open) return open_for_reading(file, info, own);  // a process's own, open
  std::vector<DirectoryFacts> chain;
  std::string unread;
  if (int error_number = gather_chain(directory.get(), traced.directory_path, status, chain,
                                      unread);
      error_number != 0) {
    return refused({unread, std::string("who may write it could not be read (") +
                                std::strerror(error_number) + "); refused"});
  }
  SystemAccounts accounts;
  const SourceFacts source{joined(traced.directory_path, traced.last), info.st_uid,
                           static_cast<unsigned>(info.st_nlink)};
  if (auto refusal = judge_import_source(name, chain, source, user, accounts)) {
    return refused(std::move(*refusal));
  }
  return open_for_reading(file, info, own);
}

ImportSource open_for_reading(const Descriptor& file, const struct stat& info, Descriptor& own) {
  if (S_ISLNK(info.st_mode)) return failed(std::strerror(ELOOP));  // put there meanwhile
  if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > largest_import_source) {
    return too_large();
  }
  if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) {
    return failed(kind_words(info.st_mode) + ", which is not read: only a regular file, a FIFO "
                  "or standard input is");
  }
  // A pipe without a writer yet is waited for, as any reader of it waits.
  const std::string again = "/proc/self/fd/" + std::to_string(file.get());
  const int flags = O_RDONLY | O_NOCTTY | O_CLOEXEC | (S_ISREG(info.st_mode) ? O_NONBLOCK : 0);
  own.reset(retrying_unless_terminated([&] { return ::open(again.c_str(), flags); }));
  if (!own) return errno == EINTR ? interrupted() : failed_by_errno();
  ImportSource opened;
  opened.outcome = ImportSource::Outcome::read;
  return opened;
}

ImportSource read_and_convert(const std::string& name, ListForm form, Characters characters) {
  Descriptor own;
  int descriptor = 0;  // standard input, for "-"
  if (name != "-") {
    ImportSource opened = open_source(name, own);
    if (opened.outcome != ImportSource::Outcome::read) return opened;
    descriptor = own.get();
  }
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) return failed_by_errno();
  if (S_ISDIR(info.st_mode)) return failed(std::strerror(EISDIR));
  std::string bytes;
  bool disk_file = S_ISREG(info.st_mode);
  if (disk_file && static_cast<std::uint64_t>(info.st_size) > largest_import_source) {
    return too_large();
  }
  if (disk_file && info.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(info.st_size) + block);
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
