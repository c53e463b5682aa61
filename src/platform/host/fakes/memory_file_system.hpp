#pragma once
// An in-memory file system for unit tests: files, directories, devices and
// symbolic links by path, case-insensitive like the real host layer, with
// reports that a test can make the next operations give. Writing replaces
// files whole, as the host layer does: a file open for writing keeps its
// old content until the commit, a handle closed without one is dropped,
// and a reader keeps reading what the file held when it was opened.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/file_system.hpp"

namespace tarnivello::platform {

class MemoryFileSystem : public FileSystem {
 public:
  MemoryFileSystem();

  // Paths are written with "/" and start at the root of C:, e.g. "/BBS/TN.CFG".
  void add_directory(const std::string& path);
  void add_file(const std::string& path, const std::string& bytes);
  // New bytes for the file at the path that keep its identity, as a
  // change the host's identity cannot see would (one within a tick of its
  // clock, say).
  void replace_keeping_identity(const std::string& path, const std::string& bytes);
  // A character device like /dev/null: written directly; refused for
  // reading, as the real host refuses it, unless reads_devices is set.
  void add_device(const std::string& path);
  // A host that opens a device for reading too, for tests of the readers'
  // rules for devices (one byte at a time, byte 26 an ordinary byte).
  bool reads_devices = false;
  // A symbolic link at the path to the target path, which need not exist.
  void add_link(const std::string& path, const std::string& target);
  // A file the process may read but not write.
  void set_read_only(const std::string& path);
  // Whether anything stands at the path (a link counts, whatever it names).
  bool exists(const std::string& path) const;
  bool is_link(const std::string& path) const;
  // The bytes of the file at the path, through a link; empty when none.
  std::string contents(const std::string& path) const;
  // Names as stored, to check the spelling of created files.
  std::vector<std::string> names_in(const std::string& directory) const;
  // The path of everything that stands anywhere, upper-cased.
  std::vector<std::string> all_paths() const;
  void set_current_directory(const std::string& path);

  // The next open/create/read/write/sync/commit/close gives this report
  // and does nothing else (a failed commit drops the replacement).
  std::optional<HostError> fail_open, fail_create, fail_read, fail_write, fail_sync, fail_commit,
      fail_close, fail_read_at, fail_seek;
  // One request, counted from 1 over every kind above, gives this report
  // the same way; at_fault runs just before it does (to note a signal, say).
  // A report of none leaves the request alone but for at_fault.
  struct Fault {
    std::size_t request;
    HostError report;
  };
  std::optional<Fault> fault;
  // The commit of a replacement of this number, counted from 1 over the
  // run, gives this report (as a failed rename would); undo_commits then
  // fails too when undo_fails is set, leaving the new files in place.
  std::optional<Fault> commit_fault;
  bool undo_fails = false;
  std::function<void()> at_fault;
  std::size_t requests() const { return requests_; }
  // Every write stores at most this many bytes in all (a full disk).
  std::optional<std::size_t> space_left;
  // Every request that reached the host, for tests of block sizes.
  std::vector<std::size_t> read_requests, write_requests;
  // The offsets of every read_at and seek that reached the host.
  std::vector<std::uint64_t> read_at_offsets, seek_offsets;
  // Whether identity() tells files apart; a host that cannot when false.
  bool tells_identity = true;
  // The block size that readers of disk files are told to ask for.
  std::size_t read_block = 512;
  int open_handles() const { return static_cast<int>(handles_.size()); }
  // The files kept beside replacements (read_kept, keep_when_settled), by
  // the key of their path (kept_key), apart from the other files; each
  // kept one gets kept_time as its modification time.
  std::map<std::string, KeptFile> kept_files;
  std::int64_t kept_time = 1'000'000;
  std::size_t kept_reads = 0;  // the read_kept calls that reached the host
  static std::string kept_key(const std::string& directory, const std::string& name) {
    return key_of(directory + "/" + name);
  }

  std::optional<std::vector<std::string>> current_directory(char drive) override;
  HostError open(const HostPath& path, OpenMode mode, Handle& handle) override;
  HostError create(const HostPath& path, Handle& handle) override;
  HostError read(Handle handle, std::uint8_t* buffer, std::size_t size,
                 std::size_t& delivered) override;
  std::size_t read_block_size(Handle) override { return read_block; }
  // A file's identity changes with every add_file and commit of it.
  std::optional<FileIdentity> identity(Handle handle) override;
  HostError read_at(Handle handle, std::uint64_t offset, std::uint8_t* buffer, std::size_t size,
                    std::size_t& delivered) override;
  HostError seek(Handle handle, std::uint64_t offset) override;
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
  std::vector<std::string> take_warnings() override { return std::exchange(warnings, {}); }
  // Lines that take_warnings gives, for a test to plant.
  std::vector<std::string> warnings;
  HostError close(Handle handle) override;
  bool is_stream(Handle handle) override;
  // A read-only file system has no room in this fake: every directory that
  // stands is usable.
  DirectoryState directory_state(const HostPath& directory) override;
  std::string path_on_disk(const HostPath& path) override;
  // Causes name the path (as given, or of the open file) and leave the
  // words to the services.
  HostCause last_cause() const override { return cause_; }
  std::string host_path(Handle handle) const override;

 private:
  enum class Kind { directory, file, device, link };
  struct Node {
    Node() = default;
    Node(std::string stored_name, Kind node_kind, std::string content = {})
        : name(std::move(stored_name)),
          kind(node_kind),
          bytes(std::make_shared<const std::string>(std::move(content))) {}

    std::string name;  // as stored
    Kind kind = Kind::file;
    std::shared_ptr<const std::string> bytes = std::make_shared<const std::string>();
    std::string target;  // a link's, as a key
    bool read_only = false;
    std::uint64_t version = 0;  // its identity's: new with each add_file and commit
  };
  enum class Use { input, direct, replacement };
  struct OpenFile {
    Use use = Use::input;
    bool device = false;
    std::string key;
    std::string name;                            // the spelling a new name gets
    std::shared_ptr<const std::string> reading;  // what an input reads
    std::string written;                         // what a replacement holds
    std::size_t position = 0;
    std::optional<FileIdentity> identity;  // an input's, as it was opened
  };
  static std::string key_of(const std::string& path);
  std::optional<std::string> resolve(const HostPath& path, bool parent_only,
                                     HostError& error) const;
  // The node a key names, through links; nullptr when there is none.
  const Node* followed(const std::string& key) const;
  // Counts the request; the report it is to give, if any.
  std::optional<HostError> injected(std::optional<HostError>& slot);
  Handle add_handle(OpenFile file);
  HostError noted(HostError error, std::string path);

  std::map<std::string, Node> nodes_;  // by upper-cased path
  std::map<Handle, OpenFile> handles_;
  // The commits not settled yet: each name and what stood there before.
  std::vector<std::pair<std::string, std::optional<Node>>> commits_;
  std::size_t commit_count_ = 0;
  // Files to keep: by the replacement beside them while it is open, then
  // once it is committed until its set is settled.
  std::map<Handle, std::pair<std::string, KeptFile>> keep_open_;
  std::vector<std::pair<std::string, KeptFile>> keep_committed_;
  bool in_set_ = false;
  std::vector<std::string> current_;
  Handle next_handle_ = 3;
  std::size_t requests_ = 0;
  std::uint64_t versions_ = 0;
  HostCause cause_;
};

}  // namespace tarnivello::platform
