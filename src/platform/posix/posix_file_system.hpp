#pragma once
// DOS-style files over a Linux file system. Drive C: is the root directory;
// its current directory is the process's working directory; paths are
// resolved as path_resolution.hpp says. Disk files are read in large
// blocks straight into the reader's buffer, smaller requests through a
// read-ahead.
//
// A file opened for writing gets a Replacement (replacement.hpp) in the
// directory of its name. That directory is reached by a walk from the
// root (or from the nearest directory above it reached already, such as
// the working directory) that follows no link but root's and the run's
// own user's, and is
// refused unless root and that user alone may write it and the
// directories above it (directory_walk.hpp); a refusal is a shared
// directory. Each directory is reached once in a file system's life, and
// everything done there is done relative to that one descriptor, so the
// files of one directory never land in two. The working directory comes
// as the owner decision opened and checked it (hold_working_directory).
// The name itself is never followed when it is a link, so nothing is ever
// written through a link planted at the name, not even one planted
// between a test and an open. The commits
// of a run are a set: each keeps what stood at its name until the set is
// settled (the directories synced then, after the last rename) or undone.
//
// While it has replacements in a directory, the file system holds that
// directory's lock (directory_lock.hpp): two runs never replace files in
// one directory at the same time, and one that finds another's lock waits
// for it, up to a limit. The lock is taken once per directory however many
// replacements share it. Whoever holds the lock knows that every temporary
// name of the run's user in the directory was left by a run that died
// before its commit, and removes it. Where no lock can be had, the run
// goes on without one, says so in a warning and removes nothing. Readers
// take no lock. Only regular files are opened for reading (a FIFO or a
// device never, so no read waits or goes on for ever).
//
// A termination signal noted by the process settings breaks off a read, a
// write and the wait for a lock (interrupted), also in the read of a file
// so large that it would take minutes; a file-size limit makes a write
// short while SIGXFSZ is ignored, as the process settings of a run have it.
#include <sys/stat.h>
#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/file_system.hpp"
#include "platform/posix/checked_directories.hpp"
#include "platform/posix/directory_lock.hpp"
#include "platform/posix/path_resolution.hpp"
#include "platform/posix/replacement.hpp"

namespace tarnivello::platform {

class PosixFileSystem : public FileSystem {
 public:
  // How long an open for writing waits for another process's lock on the
  // directory before it gives up with a sharing violation.
  static constexpr int lock_wait_milliseconds = 10'000;
  // How long a write to a stream waits for it to take a byte before it
  // gives up with not_ready.
  static constexpr int stream_wait_milliseconds = 10'000;

  enum class Replacements {
    unnamed_where_possible,  // O_TMPFILE where the file system has it
    named,                   // always under a temporary name (as on file systems without it)
  };

  explicit PosixFileSystem(int lock_wait = lock_wait_milliseconds,
                           Replacements replacements = Replacements::unnamed_where_possible,
                           int stream_wait = stream_wait_milliseconds);
  ~PosixFileSystem() override;  // closes every handle still open, dropping replacements
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  // The working directory as the owner decision opened it (the
  // descriptor is the file system's from here on) and its path: the
  // current directory of C: from here on, and the directory that names in
  // it are written in, never looked up again.
  void hold_working_directory(int descriptor, const std::string& path);
  // The same, with its status as checked, and the user the run acts as
  // with the directories found to pass for that user: this one among them.
  void hold_working_directory(int descriptor, const std::string& path, const struct stat& status,
                              CheckedDirectories checked);
  // Whom the run acts as, when root became another user, in words; said
  // after every cause about a permission.
  void set_acting_as(std::string words) { acting_as_ = std::move(words); }
  std::string acting_as() const override { return acting_as_; }

  std::optional<std::vector<std::string>> current_directory(char drive) override;
  HostError open(const HostPath& path, OpenMode mode, Handle& handle) override;
  HostError create(const HostPath& path, Handle& handle) override;
  HostError read(Handle handle, std::uint8_t* buffer, std::size_t size,
                 std::size_t& delivered) override;
  std::size_t read_block_size(Handle handle) override;
  // From the status the open read (no system call of its own).
  std::optional<FileIdentity> identity(Handle handle) override;
  HostError read_at(Handle handle, std::uint64_t offset, std::uint8_t* buffer, std::size_t size,
                    std::size_t& delivered) override;
  // Drops what was read ahead.
  HostError seek(Handle handle, std::uint64_t offset) override;
  HostError write(Handle handle, const std::uint8_t* data, std::size_t size,
                  std::size_t& stored) override;
  HostError sync(Handle handle) override;
  HostError commit(Handle handle) override;
  void begin_commits() override { in_set_ = true; }
  void settle_commits() override;
  HostError undo_commits() override;
  std::vector<std::string> take_warnings() override;
  HostError close(Handle handle) override;
  // Character devices, pipes and sockets: streams that are written directly.
  bool is_stream(Handle handle) override;
  HostCause last_cause() const override { return cause_; }
  std::string host_path(Handle handle) const override;
  DirectoryState directory_state(const HostPath& directory) override;
  std::string path_on_disk(const HostPath& path) override;

 private:
  struct ReadAhead;
  using DirectoryId = std::pair<dev_t, ino_t>;
  // A directory that holds replacements: its descriptor (the reached
  // directory's) and path, its lock, and how many replacements and
  // commits not yet settled use it.
  struct Directory {
    int descriptor = -1;
    std::string path;
    DirectoryLock lock;
    int users = 0;
  };
  enum class Kind { input, direct, replacement };
  struct OpenFile {
    Kind kind = Kind::input;
    std::unique_ptr<ReadAhead> read_ahead;  // disk files open for reading
    FileIdentity identity;                  // theirs, as they were opened
    std::unique_ptr<Replacement> replacement;
    std::string host_path;   // as found, for messages; a replacement's is its name's
    DirectoryId directory{};  // a replacement's directory
    bool stream = false;      // a character device, pipe or socket
  };
  struct Commit {
    DirectoryId directory;
    CommittedFile file;
    std::string host_path;
  };

  // Every refusal is noted here: the report, what the host said (errno, or
  // 0 for a refusal of this layer's own) and the path it was about.
  HostError refused(HostError error, const std::string& path, int error_number,
                    std::string own_words = {});
  // A path that resolve_host_path did not resolve.
  HostError unresolved(HostError error, const HostPath& path);
  // The report of errno, noted for the file at path, or of an open handle.
  // A directory the user the run acts as may not write: with the mend
  // where root started the run for them.
  HostError not_writable(const struct stat& status, const std::string& path, int error_number);
  HostError last_error(const std::string& path);
  HostError last_error(Handle handle);
  // A request about path that a termination signal broke off.
  HostError interrupted(const std::string& path);
  // The report of an errno from storing data or placing a name.
  HostError storing_failed(int error_number, const std::string& path);

  // Opens the file at the host path for reading. Given missing, nothing
  // standing at the path (ENOENT, ENOTDIR) is no refusal but sets it.
  HostError open_for_reading(const std::string& resolved, Handle& handle,
                             bool* missing = nullptr);
  // A directory reached once, the path it was found under, and its status
  // as checked.
  struct Reached {
    int descriptor = -1;
    std::string path;
    struct stat status {};
    mutable bool listed = false;  // its descriptor has been read (its offset moved)
  };
  // The user the run acts as and the directories that passed for them.
  CheckedDirectories& checked();
  // The directory of components, reached and checked on the first call;
  // a report other than none when it cannot be written in, and whether
  // that is because something else than a directory stands at its last
  // component. given is the path asked for, for messages.
  HostError reach(const std::vector<std::string>& components, const HostPath& given,
                  const Reached*& directory, bool& not_a_directory);
  // What stands at a name to be written, as open_directory_of found it.
  struct Standing {
    bool nothing = false;  // nothing, in any letter case
    bool known = false;    // status is what stands there, not followed
    struct stat status {};
  };
  // A name that open() found nothing at, in any letter case, in a
  // directory reached: the create() that comes next need not look again.
  // Every other request to write forgets it.
  struct Missing {
    const Reached* directory = nullptr;
    std::string name;
  };
  // The directory of a path to be written, reached, and the last
  // component, as found there in any letter case, with what stands at it.
  HostError open_directory_of(const HostPath& path, const Reached*& place, std::string& name,
                              std::string& resolved, Standing& standing);
  // Takes the lock of a replacement's directory, reached, or shares the
  // one held already. host_path is the file the replacement is for.
  HostError use_directory(const Reached& place, const std::string& host_path, DirectoryId& id);
  // Where the reached directory's descriptor stands for a listing, which
  // is about to read it.
  static ListFrom listing_of(const Reached& place);
  // Whether replacements use the directory already: its lock (or the
  // want of one) is settled, and nothing will be waited for there.
  bool holds_lock_of(const Reached& place) const;
  // The last user of a directory gone, lets go of its lock.
  void release_directory(const DirectoryId& id);
  // A replacement for the name in the directory reached; fresh when
  // nothing stands at the name; old is what an open found there.
  HostError replace(const Reached& place, const std::string& name, const std::string& host_path,
                    bool fresh, Handle& handle, const OldFile& old = {});
  void drop(OpenFile& file);
  // The directories of the commits synced and let go of.
  void finish_commits();
  // What each commit of the set did, as the set's undo or settling needs it.
  std::vector<CommittedFile> committed_files() const;
  HostError read_ahead(int descriptor, ReadAhead& ahead, std::uint8_t* buffer,
                       std::size_t size, std::size_t& delivered);

  int lock_wait_;
  Replacements replacements_;
  int stream_wait_;
  ReplacementRun replacement_run_;
  std::map<Handle, OpenFile> open_files_;
  std::map<DirectoryId, Directory> directories_;
  std::vector<Commit> commits_;
  bool in_set_ = false;
  std::vector<std::string> warnings_;
  HostCause cause_;
  std::map<std::vector<std::string>, Reached> reached_;
  std::vector<std::string> working_;  // the held working directory's components
  bool holds_working_ = false;
  std::string acting_as_;
  std::optional<CheckedDirectories> checked_;
  std::optional<Missing> missing_;  // from the owner decision, else made at first use
};

}  // namespace tarnivello::platform
