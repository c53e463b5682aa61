#pragma once
// The host's file system as the file services see it: files named by a
// drive and a list of path components, opened, read, written and closed
// through small integer handles. Every operation reports a HostError
// instead of raising; the services turn reports into failures.
//
// A file is written by whole replacement: what is written goes to a new
// file that takes the place of the name only when it is committed, in one
// step, so a reader of the name sees the old file or the whole new one and
// never anything between. A handle closed without a commit is dropped: the
// name keeps what it held. A character device, pipe or socket standing at
// the name is written directly instead; a block device is never written.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/host_error.hpp"

namespace tarnivello::platform {

// A path from the root of a drive. Components keep the spelling they were
// given (not upper-cased, not cut to 8.3); an empty component stands for
// two separators in a row.
struct HostPath {
  char drive = 'C';
  std::vector<std::string> components;
};

// A host path as it is spelt, "/" between its components and before the
// first, for messages ("/" for the root).
inline std::string host_path_text(const HostPath& path) {
  std::string text;
  for (const std::string& component : path.components) {
    if (!component.empty()) text += "/" + component;
  }
  return text.empty() ? "/" : text;
}

using Handle = int;

// What the host said about a request that it refused or failed, for the
// diagnostics: its own words (the text of errno, or this layer's when the
// refusal was its own) and the host path the request was about. Either may
// be empty when there is nothing to say.
struct HostCause {
  std::string path;
  std::string reason;
  // Whom the run acted as, where that decided a refusal about permissions
  // ("acting as sbbs, the owner of /sbbs/ctrl"); empty otherwise.
  std::string acting_as = {};
};

enum class OpenMode { read, write };

// What tells a disk file from every other, and from itself once changed:
// its device and inode, its size, and the times of its last change of
// content and of status (to the nanosecond where the host keeps them).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  std::int64_t changed_seconds = 0;
  std::int64_t changed_nanoseconds = 0;

  bool operator==(const FileIdentity&) const = default;
};

// What stands at a directory that screens are to be written into.
enum class DirectoryState {
  usable,
  missing,          // nothing stands there, or a directory above it is missing
  not_a_directory,  // something else stands there
  not_writable,     // the process may not add names to it (or not enter it)
  shared,           // others may write it, or one above it: no run writes there (last_cause says why)
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The current directory of a drive, as components from its root in the
  // host's own spelling; nothing when the drive does not exist.
  virtual std::optional<std::vector<std::string>> current_directory(char drive) = 0;

  // Opens what stands at the name; never creates. Components are matched
  // case-insensitively when no exact match exists.
  // For reading: a regular file, through any link at the name. Anything
  // else is refused without waiting for it: a directory as access_denied,
  // and a FIFO, a device or a socket as not_a_file, the cause saying which
  // ("a FIFO"): every file the program reads (the list, the settings) is
  // read more than once and must end, so a stream would never do. (A host
  // that hands over a device all the same has it read a byte at a time,
  // as the readers' rules for devices say.)
  // For writing: a file the process may write, or a symbolic or hard link,
  // gets a replacement, which starts empty and keeps the replaced file's
  // permission bits (and its owner and group, where the process may set
  // them; a symbolic link's replacement gets those of a new file). A
  // character device, pipe or socket is opened for writing directly; a
  // write to it that takes no byte for a long while fails with not_ready.
  // A block device, a directory, and a file the process may not write,
  // are refused as an open for writing refuses them. Reports file_not_found when nothing
  // stands at the name.
  virtual HostError open(const HostPath& path, OpenMode mode, Handle& handle) = 0;

  // A replacement for a name at which nothing stands, to be named by the
  // last component as given; seen at the name only once committed.
  virtual HostError create(const HostPath& path, Handle& handle) = 0;

  // Reads up to size bytes; delivered 0 with no error is the end of the file.
  virtual HostError read(Handle handle, std::uint8_t* buffer, std::size_t size,
                         std::size_t& delivered) = 0;

  // How many bytes a reader of this disk file best asks for at a time.
  virtual std::size_t read_block_size(Handle) { return 512; }

  // The identity of a disk file open for reading, as it stood when it was
  // opened; nothing for any other handle, or where the host cannot tell.
  // Two opens that give the same identity opened the same file unchanged.
  virtual std::optional<FileIdentity> identity(Handle) { return std::nullopt; }
  // Reads up to size bytes from the offset on of a disk file open for
  // reading, without moving the place where read() goes on; delivered 0
  // with no error is the end of the file. A host without it refuses.
  virtual HostError read_at(Handle, std::uint64_t, std::uint8_t*, std::size_t,
                            std::size_t& delivered) {
    delivered = 0;
    return HostError::io_error;
  }
  // Moves the place where read() goes on in a disk file open for reading
  // to the offset. A host without it refuses, and the place stays.
  virtual HostError seek(Handle, std::uint64_t) { return HostError::io_error; }

  // A small file of the run's own kept between runs (a cache, which may
  // be removed at any time) in the directory of the replacement open on
  // `beside`, under a name of its own: its bytes and its modification
  // time. Nothing when there is none, for any other handle, and for any
  // file not to be trusted (not a regular file of the user the run acts
  // as with one link, writable by others, or larger than most_kept);
  // never a report or a warning.
  struct KeptFile {
    std::vector<std::uint8_t> bytes;
    std::int64_t modified_seconds = 0;
    std::int64_t modified_nanoseconds = 0;

    bool operator==(const KeptFile&) const = default;
  };
  static constexpr std::size_t most_kept = 16 * 1024;
  virtual std::optional<KeptFile> read_kept(Handle /*beside*/, const std::string& /*name*/) {
    return std::nullopt;
  }
  // Keeps the bytes under that name in the directory of the replacement
  // open on `beside`, once that replacement is committed and its set of
  // commits settled (so only by a run that committed it, while the
  // directory is still its own); forgotten when the replacement is dropped
  // or its set undone. Whole replacement, never through a link, not
  // synced; any trouble leaves the name as it was, silently.
  virtual void keep_when_settled(Handle /*beside*/, const std::string& /*name*/,
                                 std::vector<std::uint8_t> /*bytes*/) {}

  // Writes size bytes in one request; stored < size is a short write.
  virtual HostError write(Handle handle, const std::uint8_t* data, std::size_t size,
                          std::size_t& stored) = 0;

  // Stores what was written to a replacement on the medium, so that its
  // commit cannot fail for want of room; nothing for any other handle. A
  // run that replaces several files syncs all of them before it commits
  // the first.
  virtual HostError sync(Handle handle) = 0;

  // Puts a replacement in the place of its name, in one step that a crash
  // cannot cut in half, and releases the handle; any other handle is
  // closed. When the commit fails the handle is released all the same and
  // the name keeps what it held. Within a set of commits (begin_commits),
  // what stood at the name is kept until the set is settled, so that
  // undo_commits can still put it back; outside one, a commit is final.
  virtual HostError commit(Handle handle) = 0;

  // The commits from here on are one set, until it is settled or undone.
  virtual void begin_commits() = 0;
  // The commits of the set are final: what stood at their
  // names goes, and the new names are stored on the medium. Trouble with
  // that is told among the warnings: the new files are in place.
  virtual void settle_commits() = 0;
  // Puts back what stood at each name committed in the set,
  // last first: a set of files is replaced whole or not at all. A report
  // other than none when one could not be put back, its cause naming it.
  virtual HostError undo_commits() = 0;
  // What went wrong without stopping anything, for standard error (one
  // line each, without the program's name); each is given once.
  virtual std::vector<std::string> take_warnings() { return {}; }

  // Releases the handle. A replacement not committed is dropped and leaves
  // nothing behind.
  virtual HostError close(Handle handle) = 0;

  // Whether the handle is a stream rather than a disk file: a character
  // device, a pipe or a socket, read and written a byte at a time, with no
  // end mark and no replacement.
  virtual bool is_stream(Handle handle) = 0;

  // Looks at a directory without opening, locking or writing anything.
  virtual DirectoryState directory_state(const HostPath& directory) = 0;

  // The path as it stands on the medium, for messages: each component in
  // the spelling found there ("/tmp/board/Text" for /TMP/BOARD/TEXT); as
  // given when nothing stands at it.
  virtual std::string path_on_disk(const HostPath& path) { return host_path_text(path); }

  // Whom the run acts as, when it is not the user that started it, in
  // words for messages ("acting as sbbs, the owner of /sbbs/ctrl"); empty
  // otherwise.
  virtual std::string acting_as() const { return {}; }

  // The cause behind the latest report other than none.
  virtual HostCause last_cause() const = 0;
  // The host path of an open file, for messages.
  virtual std::string host_path(Handle handle) const = 0;
};

}  // namespace tarnivello::platform
