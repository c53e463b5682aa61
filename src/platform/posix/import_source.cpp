#include "platform/posix/import_source.hpp"

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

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

// The bytes read, in memory mapped for them whole, its pages made at once
// rather than page by page as the reads first touch them.
class Bytes {
 public:
  Bytes() = default;
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  ~Bytes() { release(); }

  void reserve(std::size_t size) {
    if (size > capacity_) grow_to(size);
  }
  // Room for at least `more` bytes after those held.
  char* room(std::size_t more) {
    if (capacity_ - size_ < more) grow_to(std::max(capacity_ * 2, size_ + more));
    return data_ + size_;
  }
  std::size_t room_left() const { return capacity_ - size_; }
  void added(std::size_t count) { size_ += count; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {data_, size_}; }
  void release() {
    if (data_) ::munmap(data_, capacity_);
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

 private:
  void grow_to(std::size_t capacity) {
    void* mapped = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    auto* data = static_cast<char*>(mapped);
    if (size_ > 0) std::memcpy(data, data_, size_);
    std::size_t size = size_;
    release();
    data_ = data;
    size_ = size;
    capacity_ = capacity;
  }

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Everything the descriptor gives up to its end, into `bytes`.
ImportSource read_all(int descriptor, bool disk_file, Bytes& bytes) {
  for (;;) {
    // A disk file never blocks; anything else is waited on, so that a
    // signal ends the wait.
    if (arrived_signal() != 0) return interrupted();
    if (!disk_file && wait_for(descriptor, POLLIN, -1) == Readiness::signalled) {
      return interrupted();
    }
    std::size_t had = bytes.size();
    if (had > largest_import_source) return too_large();
    // A disk file as much at a time as there is room for, up to a limit
    // that lets a signal be seen between reads.
    std::size_t asked = disk_file ? std::clamp(bytes.room_left(), block, std::size_t{1} << 24)
                                  : block;
    char* room = bytes.room(asked);
    ssize_t count = retrying_unless_terminated([&] { return ::read(descriptor, room, asked); });
    if (count < 0) {
      if (errno == EINTR) return interrupted();
      return failed_by_errno();
    }
    bytes.added(static_cast<std::size_t>(count));
    if (count == 0) break;
  }
  ImportSource source;
  source.outcome = ImportSource::Outcome::read;
  return source;
}

// The name without the marks that iconv passes over: "utf-8" is "UTF8".
std::string bare_name(const std::string& encoding) {
  std::string bare;
  for (char c : encoding) {
    if (c == '-' || c == '_') continue;
    bare += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return bare;
}

bool names_utf8(const std::string& encoding) {
  std::string bare = bare_name(encoding);
  return bare.empty() || bare == "UTF8";
}

// The bytes a character of the encoding takes at least, which a byte
// sequence that is none of it is skipped by.
std::size_t unit_of(const std::string& encoding) {
  std::string bare = bare_name(encoding);
  if (bare.starts_with("UTF32") || bare.starts_with("UCS4")) return 4;
  if (bare.starts_with("UTF16") || bare.starts_with("UCS2")) return 2;
  return 1;
}

struct Converter {
  iconv_t handle;
  explicit Converter(const char* from) : handle(::iconv_open("UTF-8", from)) {}
  ~Converter() {
    if (ok()) ::iconv_close(handle);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return handle != reinterpret_cast<iconv_t>(-1); }
};

// The source in UTF-8; each byte sequence that is none of the encoding
// becomes not_in_encoding.
std::string decoded(std::string_view source, Converter& converter, std::size_t unit) {
  std::string utf8;
  utf8.resize(source.size() / unit * 3 + 16);
  char* in = const_cast<char*>(source.data());
  std::size_t in_left = source.size();
  std::size_t used = 0;
  while (in_left > 0) {
    if (utf8.size() - used < 16) utf8.resize(utf8.size() * 2);
    char* out = utf8.data() + used;
    std::size_t out_left = utf8.size() - used;
    std::size_t done = ::iconv(converter.handle, &in, &in_left, &out, &out_left);
    used = utf8.size() - out_left;
    if (done != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      utf8.resize(utf8.size() * 2);
    } else {  // EILSEQ, or EINVAL: a sequence cut short by the end
      utf8[used++] = not_in_encoding;
      std::size_t skipped = std::min(unit, in_left);
      in += skipped;
      in_left -= skipped;
    }
  }
  utf8.resize(used);
  return utf8;
}

bool starts_utf16(std::string_view bytes) {
  return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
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

ImportSource read_and_convert(const std::string& name, const ListOptions& given,
                              const QuoteSink& sink) {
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
  Bytes bytes;
  bool disk_file = S_ISREG(info.st_mode);
  if (disk_file && static_cast<std::uint64_t>(info.st_size) > largest_import_source) {
    return too_large();
  }
  if (disk_file && info.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(info.st_size) + block);
  }
  ImportSource source = read_all(descriptor, disk_file, bytes);
  if (source.outcome != ImportSource::Outcome::read) return source;
  ListOptions options = given;
  if (names_utf8(options.encoding)) {
    options.encoding.clear();
    if (starts_utf16(bytes.view())) options.encoding = "UTF-16";
  }
  std::string utf8;  // the source decoded, when it is not UTF-8
  std::string_view text = bytes.view();
  if (!options.encoding.empty()) {
    Converter converter(options.encoding.c_str());
    if (!converter.ok()) return failed(std::strerror(errno));
    utf8 = decoded(text, converter, unit_of(options.encoding));
    bytes.release();
    text = utf8;
  }
  source.encoding = options.encoding;
  source.list = convert_list(text, options, sink);
  if (mostly_not_text(source.list)) {
    source.not_text = options.encoding.empty()
                          ? what_the_bytes_look_like(text)
                          : "is " + options.encoding +
                                " its encoding? Name another with --import-encoding=NAME";
  }
  return source;
}

}  // namespace

bool mostly_not_text(const ConvertedList& list) {
  std::uint64_t not_text = list.left_out_count[static_cast<std::size_t>(LeftOutKind::not_text)];
  return not_text > 0 && not_text * 10 > list.quotes_read();
}

bool encoding_known(const std::string& encoding) {
  if (encoding.empty() || encoding.find('/') != std::string::npos) return false;
  if (names_utf8(encoding)) return true;
  Converter converter(encoding.c_str());
  return converter.ok();
}

ImportSource read_import_source(const std::string& name, const ListOptions& options,
                                const QuoteSink& sink) {
  try {
    return read_and_convert(name, options, sink);
  } catch (const std::bad_alloc&) {
    return failed("out of memory");
  }
}

ConvertedList convert_typed_text(std::string_view utf8) {
  return convert_list(utf8, ListForm::lines);
}

}  // namespace tarnivello::platform
