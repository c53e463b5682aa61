#pragma once
// DOS-style files over a Linux file system. Drive C: is the root directory;
// its current directory is the process's working directory. Each path
// component is looked up in its directory by its exact spelling first and
// then case-insensitively. Disk files are read in large blocks straight
// into the reader's buffer, smaller requests through a read-ahead.
//
// A replacement is an unnamed file (O_TMPFILE) in the directory of its
// name, linked in at the commit under a temporary name and renamed over the
// name (linked in at the name itself where nothing stands there), or,
// where the file system has no unnamed files, a file created under a
// temporary name from the start (git's lock-file way). Either is synced
// before the rename, and the directory after it. Everything past the
// resolved directory is done relative to a descriptor of it, and the name
// itself is never followed when it is a link, so nothing is ever written
// through a link planted at the name, not even one planted between a test
// and an open.
//
// While it has replacements in a directory, the file system holds an
// exclusive lock (flock) on that directory, which a rename leaves in
// place: two runs never replace files in one directory at the same time,
// and one that finds another's lock waits for it. The lock is taken once
// per directory however many replacements share it. Whoever holds the lock
// knows that every temporary name in the directory was left by a run that
// died before its commit, and removes it. Readers take no lock.
//
// A termination signal noted by the process settings breaks off a read, a
// write and the wait for a lock (interrupted), also where the device would
// never block nor end (/dev/zero); a file-size limit makes a write short
// while SIGXFSZ is ignored, as the process settings of a run have it.
#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/file_system.hpp"

namespace tarnivello::platform {

class PosixFileSystem : public FileSystem {
 public:
  // How long an open for writing waits for another process's lock on the
  // directory before it gives up with a sharing violation.
  static constexpr int lock_wait_milliseconds = 10'000;
  // What every temporary name in a directory starts with.
  static constexpr char temporary_prefix[] = ".tarnivello-";

  enum class Replacements {
    unnamed_where_possible,  // O_TMPFILE where the file system has it
    named,                   // always under a temporary name (as on file systems without it)
  };

  explicit PosixFileSystem(int lock_wait = lock_wait_milliseconds,
                           Replacements replacements = Replacements::unnamed_where_possible);
  ~PosixFileSystem() override;  // closes every handle still open, dropping replacements
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  std::optional<std::vector<std::string>> current_directory(char drive) override;
  HostError open(const HostPath& path, OpenMode mode, Handle& handle) override;
  HostError create(const HostPath& path, Handle& handle) override;
  HostError read(Handle handle, std::uint8_t* buffer, std::size_t size,
                 std::size_t& delivered) override;
  std::size_t read_block_size(Handle handle) override;
  HostError write(Handle handle, const std::uint8_t* data, std::size_t size,
                  std::size_t& stored) override;
  HostError sync(Handle handle) override;
  HostError commit(Handle handle) override;
  HostError close(Handle handle) override;
  // Character devices, pipes and sockets: streams that are written directly.
  bool is_stream(Handle handle) override;
  HostCause last_cause() const override { return cause_; }
  std::string host_path(Handle handle) const override;
  DirectoryState directory_state(const HostPath& directory) override;

 private:
  struct ReadAhead;
  using DirectoryId = std::pair<dev_t, ino_t>;
  // A directory that holds replacements: its descriptor, the lock on it,
  // how many replacements use it and whether one took its name there.
  struct Directory {
    int descriptor = -1;
    int users = 0;
    bool renamed = false;
  };
  enum class Kind { input, direct, replacement };
  struct OpenFile {
    Kind kind = Kind::input;
    std::unique_ptr<ReadAhead> read_ahead;  // disk files open for reading
    std::string host_path;                  // as found, for messages; a replacement's is its name's
    DirectoryId directory{};                // a replacement's directory
    std::string name;                       // the name it replaces
    std::string temporary;                  // its name until the commit; empty while unnamed
    bool fresh = false;                     // made for a name at which nothing stood
    bool synced = false;                    // on the medium as it stands: no write since a sync
    bool stream = false;                    // a character device, pipe or socket
  };

  // Every refusal is noted here: the report, what the host said (errno, or
  // 0 for a refusal of this layer's own) and the path it was about.
  HostError refused(HostError error, const std::string& path, int error_number,
                    std::string own_words = {});
  // A path that resolve_host_path did not resolve.
  HostError unresolved(HostError error, const HostPath& path);
  // The report of errno, noted for the file at path, or of an open handle.
  HostError last_error(const std::string& path);
  HostError last_error(Handle handle);
  // A request about path that a termination signal broke off.
  HostError interrupted(const std::string& path);
  // A sync of the descriptor, its refusal noted for path.
  HostError synced(int descriptor, const std::string& path);

  HostError open_for_reading(const std::string& resolved, Handle& handle);
  // Opens the directory of a resolved path for the *at calls and gives the
  // last component.
  HostError open_directory_of(const std::string& resolved, int& directory, std::string& name);
  // Takes the lock of a replacement's directory, given open (the
  // descriptor is the file system's from here on), or shares the one held
  // already. host_path is the file the replacement is for.
  HostError use_directory(int descriptor, const std::string& host_path, DirectoryId& id);
  // The last replacement done syncs the names it and the others took, then
  // lets go of the lock.
  void release_directory(const DirectoryId& id);
  HostError wait_for_lock(int descriptor, bool& locked) const;
  // A replacement for the name in the directory, given open (the
  // descriptor is the file system's from here on); fresh when nothing
  // stands at the name.
  HostError replace(int directory, const std::string& name, const std::string& host_path,
                    bool fresh, Handle& handle);
  // A new replacement for the name in a directory in use.
  HostError start_replacement(const DirectoryId& id, const std::string& name,
                              const std::string& host_path, Handle& handle);
  // A temporary name that nothing holds yet.
  std::string temporary_name(const std::string& name);
  // Gives an unnamed replacement a name: its own where nothing stands there
  // (placed), else a temporary one to be renamed.
  HostError link_unnamed(int descriptor, int directory, OpenFile& file, bool& placed);
  void drop(Handle handle, OpenFile& file);
  HostError read_ahead(int descriptor, ReadAhead& ahead, std::uint8_t* buffer,
                       std::size_t size, std::size_t& delivered);

  int lock_wait_;
  Replacements replacements_;
  unsigned temporary_count_ = 0;
  std::map<Handle, OpenFile> open_files_;
  std::map<DirectoryId, Directory> directories_;
  HostCause cause_;
};

// The host path of a HostPath, each component looked up case-insensitively
// where the exact spelling does not exist; the whole path as spelt, and
// then its directory, are tried in one call each first. For a path whose
// last component does not exist, that component stays as given. Reports
// path_not_found when a directory of the path is missing, and no_such_unit
// for a drive other than C:.
HostError resolve_host_path(const HostPath& path, std::string& resolved);

}  // namespace tarnivello::platform
