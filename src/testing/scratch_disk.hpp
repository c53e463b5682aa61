#pragma once
// What the tests on the real file system share: a scratch directory of
// their own, host paths below it, and whole-file reads and writes.
#include <grp.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/host/file_system.hpp"
#include "testing/signal_actions.hpp"

namespace tarnivello::testing {

// A fresh directory below the system's temporary directory, removed with
// all it holds at the end (made writable first, for a test that took the
// permission away).
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tnwXXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary directory");
    path_ = pattern;
  }
  ~ScratchDirectory() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // The host path of names below the directory.
  platform::HostPath at(const std::vector<std::string>& names) const {
    platform::HostPath host_path;
    for (const auto& part : path_) {
      if (part != "/") host_path.components.push_back(part.string());
    }
    host_path.components.insert(host_path.components.end(), names.begin(), names.end());
    return host_path;
  }

 private:
  std::filesystem::path path_;
};

inline std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void put_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The user status_as_unprivileged runs as, when the tests run as the
// superuser.
inline constexpr id_t unprivileged_user = 65534;

// Makes a directory the unprivileged user's own, so that a run as that
// user may make names in it: nobody else may write it, as a run wants.
inline void give_to_unprivileged(const std::filesystem::path& path) {
  if (::geteuid() == 0 && ::chown(path.c_str(), unprivileged_user, unprivileged_user) != 0) {
    throw std::runtime_error("cannot give " + path.string() + " away");
  }
}

// Runs the body in a child process as an unprivileged user (nobody, when
// the tests run as the superuser, whom permissions do not bind) and gives
// the exit status it ends with; -1 when it did not end by itself.
template <class Body>
int status_as_unprivileged(Body&& body) {
  DefaultSignalActions defaults{SIGCHLD};  // or the child is never waited for
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::geteuid() == 0) {
      constexpr id_t nobody = unprivileged_user;
      if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
        ::_exit(120);
      }
    }
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace tarnivello::testing
