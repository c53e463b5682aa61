#pragma once
// The open of a name for writing: the directory of the name reached
// through the directory table (directory_table.hpp), the name found there
// in any letter case, and what stands at it probed without ever following
// a link or blocking. A character device, pipe or socket standing there
// comes back open to be written directly; anything else gets a Replacement
// (replacement.hpp) begun in that directory, which stays in use until the
// replacement is dropped or committed. A block device is never written.
// Every refusal's cause is noted as host_causes.hpp says.
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/host/file_system.hpp"
#include "platform/posix/descriptor.hpp"
#include "platform/posix/directory_table.hpp"
#include "platform/posix/host_causes.hpp"
#include "platform/posix/replacement.hpp"

namespace tarnivello::platform {

// What an open for writing opened: a stream, or a replacement.
struct OpenedForWriting {
  Descriptor stream;                         // a stream to be written directly, or
  std::unique_ptr<Replacement> replacement;  // the replacement of a file
  DirectoryTable::Id directory{};            // the replacement's directory, in use
  std::string host_path;                     // as found, for messages
};

class WriteOpening {
 public:
  // unnamed_where_possible: replacements are made unnamed (O_TMPFILE)
  // where the file system has it, else always under a temporary name.
  WriteOpening(DirectoryTable& directories, HostCauses& causes, bool unnamed_where_possible)
      : directories_(directories), causes_(causes), unnamed_(unnamed_where_possible) {}
  WriteOpening(const WriteOpening&) = delete;
  WriteOpening& operator=(const WriteOpening&) = delete;

  // What stands at the name probed, then opened to be written directly
  // where it is a stream, else replaced. Nothing standing there is
  // file_not_found.
  HostError open(const HostPath& path, OpenedForWriting& opened);
  // A replacement of the name, whatever stands there.
  HostError create(const HostPath& path, OpenedForWriting& opened);
  // A name may stand where open() found nothing (a commit, an undo).
  void forget_missing() { missing_.reset(); }

 private:
  using Reached = DirectoryTable::Reached;
  // What stands at a name to be written, as open_directory_of found it.
  struct Standing {
    bool nothing = false;  // nothing, in any letter case
    bool known = false;    // status is what stands there, not followed
    struct stat status {};
  };
  // The name to be written: its directory reached, the name as found
  // there, its host path, and what stands at it.
  struct Target {
    const Reached* place = nullptr;
    std::string name;
    std::string resolved;
    Standing standing;
  };
  // A name that open() found nothing at, in any letter case, in a
  // directory reached: the create() that comes next need not look again.
  // Every other request to write forgets it.
  struct Missing {
    const Reached* directory = nullptr;
    std::string name;
  };

  HostError refused(HostError error, const std::string& path, int error_number,
                    std::string own_words = {}) {
    return causes_.refused(error, path, error_number, std::move(own_words));
  }
  // Opens what stands at the name to be written (resolved), never
  // followed, as a test of the access its replacement needs; a stream to
  // be written directly, without ever blocking. Nothing is opened where a
  // link (ELOOP) stands, which is replaced. info: what was opened.
  HostError probe_standing(int directory, const std::string& name, const std::string& resolved,
                           const Standing& standing, Descriptor& descriptor, struct stat& info);
  // The directory of a path to be written, reached, and the last
  // component, as found there in any letter case, with what stands at it.
  HostError open_directory_of(const HostPath& path, Target& target);
  // A replacement for the name in the directory reached; fresh when
  // nothing stands at the name; old is what an open found there.
  HostError replace(const Reached& place, const std::string& name, const std::string& host_path,
                    bool fresh, OpenedForWriting& opened, const OldFile& old = {});

  DirectoryTable& directories_;
  HostCauses& causes_;
  bool unnamed_;
  ReplacementRun replacement_run_;
  std::optional<Missing> missing_;
};

}  // namespace tarnivello::platform
