#pragma once
// The paths a run is given on its command line and by its shell: -C's
// directories, the working directory's own path ($PWD) and the import
// source. Each is walked one component at a time, each opened relative
// to the one before and never through a link at its name, as the kernel
// would resolve it (".." is the real directory above). Every symbolic link
// on the way is noted with its owner and the facts of the directory it
// stands in, so that the trust rule (trust_policy.hpp) can judge it once
// the run knows whom it acts as: a link is followed only where nobody but
// root and that user could have put it.
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/trust_policy.hpp"

namespace tarnivello::platform {

// As many links as the kernel follows in one path.
inline constexpr int most_links_in_a_path = 40;

struct TracedPath {
  int error_number = 0;      // 0, or errno: where the walk failed
  int directory = -1;        // the directory reached, or the file's, open as a path (the caller's)
  std::string directory_path;  // its path as walked
  std::string last;          // of a file: its name in that directory, never a link
  // Of a file behind a link the kernel keeps (/proc/PID/fd/N): the file,
  // open as a path (the caller's); -1 for every other.
  int file = -1;
  std::vector<LinkFacts> links;
};

// Walks the path from start (a directory open, or AT_FDCWD), whose path
// is start_path; to_file: the last component is a file's name, given back
// in last once the links that stand there are followed.
TracedPath trace_path(int start, const std::string& start_path, const std::string& path,
                      bool to_file);

struct EnteredDirectories {
  bool entered = false;
  std::string failed;   // the directory that could not be entered
  int error_number = 0;
  std::vector<LinkFacts> links;  // every link on the way, the working directory's first
};

// Enters each directory, each from the one before, as chdir would. The
// working directory's path, where pwd names the same directory, is walked
// first when the first directory is relative or none is given: a shell
// that reached it through a link hands the run that link too. Without a
// pwd that names it, its real path stands.
EnteredDirectories enter_given_directories(const std::vector<std::string>& directories,
                                           const char* pwd);

// The first link of those that a run acting as the user must not follow;
// nothing when it may follow them all.
std::optional<Refusal> judge_given_links(const std::vector<LinkFacts>& links, uid_t user,
                                         const std::string& mend = "");

}  // namespace tarnivello::platform
