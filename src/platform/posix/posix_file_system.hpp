#pragma once
// DOS-style files over a Linux file system. Drive C: is the root directory;
// its current directory is the process's working directory; paths are
// resolved as path_resolution.hpp says. Disk files are read in large
// blocks straight into the reader's buffer, smaller requests through a
// read-ahead.
//
// A file opened for writing (write_opening.hpp) gets a Replacement
// (replacement.hpp) in the directory of its name, which the directory
// table (directory_table.hpp) reached once, checked, and holds open and
// locked while replacements use it; everything done there is done
// relative to that one descriptor. The name itself is never followed when
// it is a link, so nothing is ever written through a link planted at the
// name, not even one planted between a test and an open. The commits of
// a run are a set: each keeps what stood at its name until the set is
// settled (the directories synced then, after the last rename) or undone.
// Readers take no lock. Only regular files are opened for reading (a
// FIFO or a device never, so no read waits or goes on for ever); a stream
// at a name to be written is written directly (stream_write.hpp). Every
// refusal's cause is noted as host_causes.hpp says.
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
#include "platform/posix/descriptor.hpp"
#include "platform/posix/directory_table.hpp"
#include "platform/posix/host_causes.hpp"
#include "platform/posix/path_resolution.hpp"
#include "platform/posix/replacement.hpp"
#include "platform/posix/write_opening.hpp"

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

  // The working directory as the owner decision opened it and its path:
  // the current directory of C: from here on, and the directory that
  // names in it are written in, never looked up again. With its status as
  // checked, and the user the run acts as with the directories found to
  // pass for that user: this one among them.
  void hold_working_directory(Descriptor descriptor, const std::string& path,
                              const struct stat& status, CheckedDirectories checked) {
    directories_.hold_working_directory(std::move(descriptor), path, status, std::move(checked));
  }
  // Whom the run acts as, when root became another user, in words; said
  // after every cause about a permission.
  void set_acting_as(std::string words) { causes_.set_acting_as(std::move(words)); }
  std::string acting_as() const override { return causes_.acting_as(); }

  std::optional<std::vector<std::string>> current_directory(char drive) override {
    return directories_.current_directory(drive);
  }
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
  // Beside a replacement, in its directory as reached and held
  // (kept_file.hpp); kept when the set of its commit is settled, before
  // the directory's lock is let go of.
  std::optional<KeptFile> read_kept(Handle beside, const std::string& name) override;
  void keep_when_settled(Handle beside, const std::string& name,
                         std::vector<std::uint8_t> bytes) override;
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
  HostCause last_cause() const override { return causes_.last(); }
  std::string host_path(Handle handle) const override;
  DirectoryState directory_state(const HostPath& directory) override {
    return directories_.state(directory);
  }
  std::string path_on_disk(const HostPath& path) override { return existing_host_path(path); }

 private:
  struct ReadAhead;
  using DirectoryId = DirectoryTable::Id;
  // What a handle is: a disk file open for reading, a stream written
  // directly (a character device, pipe or socket: nothing else that is no
  // regular file opens for writing), or a replacement.
  enum class Kind { input, stream, replacement };
  struct OpenFile {
    Kind kind = Kind::input;
    std::unique_ptr<ReadAhead> read_ahead;  // disk files open for reading
    FileIdentity identity;                  // theirs, as they were opened
    std::unique_ptr<Replacement> replacement;
    Descriptor descriptor;   // the handle, of an input or a stream (a replacement owns its own)
    std::string host_path;   // as found, for messages; a replacement's is its name's
    DirectoryId directory{};  // a replacement's directory
  };
  struct Commit {
    DirectoryId directory;
    CommittedFile file;
    std::string host_path;
  };

  // Every refusal is noted in causes_ (host_causes.hpp).
  HostError refused(HostError error, const std::string& path, int error_number,
                    std::string own_words = {}) {
    return causes_.refused(error, path, error_number, std::move(own_words));
  }
  HostError unresolved(HostError error, const HostPath& path) {
    return causes_.unresolved(error, path);
  }
  HostError last_error(const std::string& path) { return causes_.last_error(path); }
  HostError last_error(Handle handle) { return causes_.last_error(host_path(handle)); }
  HostError interrupted(const std::string& path) { return causes_.interrupted(path); }
  HostError storing_failed(int error_number, const std::string& path) {
    return causes_.storing_failed(error_number, path);
  }

  // Opens the file at the host path for reading. Given missing, nothing
  // standing at the path (ENOENT, ENOTDIR) is no refusal but sets it.
  HostError open_for_reading(const std::string& resolved, Handle& handle,
                             bool* missing = nullptr);
  // A stream or a replacement just opened for writing, in the table.
  Handle hold(OpenedForWriting opened);
  void drop(OpenFile& file);
  // The directories of the commits synced and let go of.
  void finish_commits();
  // What each commit of the set did, as the set's undo or settling needs it.
  std::vector<CommittedFile> committed_files() const;
  HostError read_ahead(int descriptor, ReadAhead& ahead, std::uint8_t* buffer,
                       std::size_t size, std::size_t& delivered);

  int stream_wait_;
  HostCauses causes_;
  std::vector<std::string> warnings_;
  DirectoryTable directories_;  // refers to causes_ and warnings_
  WriteOpening writes_;  // refers to directories_ and causes_
  std::map<Handle, OpenFile> open_files_;
  std::vector<Commit> commits_;
  // A file to keep beside a replacement: while the replacement is open,
  // by its handle; once committed, until its set is settled.
  struct ToKeep {
    DirectoryId directory{};
    std::string name;
    std::vector<std::uint8_t> bytes;
  };
  std::map<Handle, ToKeep> keep_open_;
  std::vector<ToKeep> keep_committed_;
  bool in_set_ = false;
};

}  // namespace tarnivello::platform
