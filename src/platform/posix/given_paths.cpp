/*
 * Resolves paths by hand, keeping a queue of names still to walk and one open directory to walk
 * them from. A Tracer takes the front name, opens it relative to that directory and moves there;
 * when the name is a symbolic link, the link is recorded and its target's names go to the front of
 * the queue. Entering directories repeats such a walk for each and then changes the working
 * directory through the descriptor reached. Nothing is judged while walking: the links are
 * collected, and judging them is a separate call to make before relying on the result.
 */
#include "platform/posix/given_paths.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <utility>

#include "platform/posix/interrupted_calls.hpp"
#include "platform/posix/path_resolution.hpp"
#include "platform/posix/trust_facts.hpp"

namespace tarnivello::platform {

namespace {

struct Step {
  std::string name;
  bool last = false;  // the path's last component, or part of what its link holds
};

// Splits at slashes and drops empty names, so "a//b/" gives a and b, while "/" or an empty path
// gives none. The names go in front of those waiting: with c left and a link holding "x/y", the
// queue becomes x, y, c.
void add_steps(std::deque<Step>& steps, const std::string& path, bool last) {
  std::vector<Step> held;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) held.push_back({path.substr(start, end - start), false});
    start = end + 1;
  }
  if (!held.empty()) held.back().last = last;
  steps.insert(steps.begin(), held.begin(), held.end());
}

class Tracer {
 public:
  ~Tracer() {
    if (current_ >= 0) ::close(current_);
  }

  TracedPath trace(int start, const std::string& start_path, const std::string& path,
                   bool to_file) {
    std::deque<Step> steps;
    add_steps(steps, path, true);
    if (path.empty()) return failed(ENOENT);
    // A relative walk opens "." under start to get a descriptor of its own, since enter closes the
    // one it leaves and start stays the caller's.
    if (!enter_at(path.front() == '/' ? AT_FDCWD : start, path.front() == '/' ? "/" : ".",
                  path.front() == '/' ? "/" : start_path)) {
      return failed(errno);
    }
    int links = 0;
    while (!steps.empty()) {
      Step step = std::move(steps.front());
      steps.pop_front();
      // A final "." or ".." names a directory, so it is walked like any other name and leaves last
      // empty.
      if (to_file && step.last && step.name != "." && step.name != "..") {
        struct stat info {};
        if (::fstatat(current_, step.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(info.st_mode)) {
          result_.last = step.name;  // the open says what stands there
          break;
        }
        if (of_the_kernel(current_)) {
          // /proc/PID/fd/N, /dev/stdin, <(...): a link the kernel keeps to
          // what a process holds open, which no text names; the kernel
          // follows it, once it is judged as any link.
          if (!note_link(step, info)) return failed(errno);
          result_.file = open_at_retrying(current_, step.name.c_str(), O_PATH | O_CLOEXEC);
          if (result_.file < 0) return failed(errno);
          result_.last = step.name;
          break;
        }
        if (!follow(step, info, steps, links)) return failed(errno);
        continue;
      }
      if (step.name == ".") continue;
      int next = open_at_retrying(current_, step.name.c_str(),
                                  O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next >= 0) {
        enter(next, step.name == ".." ? parent_of(path_) : joined(path_, step.name));
        continue;
      }
      // Kept because fstatat may overwrite errno. Opening a link with these flags gives ENOTDIR,
      // as a plain file does; only the link goes on, and the file's error is reported.
      int error_number = errno;
      struct stat info {};
      if (error_number != ENOTDIR ||
          ::fstatat(current_, step.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISLNK(info.st_mode)) {
        return failed(error_number);
      }
      if (!follow(step, info, steps, links)) return failed(errno);
    }
    // No file name was left, as with "/", "..", or a final link that holds "/".
    if (to_file && result_.last.empty()) return failed(EISDIR);
    // Handing the descriptor over leaves -1 behind, so the destructor does not close what the
    // caller now owns.
    result_.directory = std::exchange(current_, -1);
    result_.directory_path = path_;
    return std::move(result_);
  }

 private:
  bool enter_at(int directory, const char* name, std::string path) {
    int opened = open_at_retrying(directory, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0) return false;
    enter(opened, std::move(path));
    return true;
  }

  // Takes ownership of descriptor and closes the directory left, so whatever is read relative to
  // the old one must be read before this call.
  void enter(int descriptor, std::string path) {
    if (current_ >= 0) ::close(current_);
    current_ = descriptor;
    path_ = std::move(path);
  }

  // Notes the link, with the directory it stands in, and puts what it
  // holds in its place.
  bool note_link(const Step& step, const struct stat& info) {
    LinkFacts link;
    link.path = joined(path_, step.name);
    link.owner = info.st_uid;
    if (int error_number = gather_directory(current_, path_, false, link.holder);
        error_number != 0) {
      errno = error_number;
      return false;
    }
    result_.links.push_back(std::move(link));
    return true;
  }

  // The link is noted and read while current_ is still the directory it stands in. A relative
  // target continues from there; an absolute one starts again at the root. Failures leave their
  // cause in errno for trace.
  bool follow(const Step& step, const struct stat& info, std::deque<Step>& steps, int& links) {
    if (!note_link(step, info)) return false;
    // The 40th link is still followed; the 41st ends the walk, which also stops links that point
    // at each other.
    if (++links > most_links_in_a_path) {
      errno = ELOOP;
      return false;
    }
    char target[PATH_MAX];
    ssize_t size = ::readlinkat(current_, step.name.c_str(), target, sizeof target);
    if (size < 0) return false;
    // readlinkat cuts a long target without saying so, so a full buffer counts as too long.
    // Refusing an empty target also keeps front() below valid.
    if (size == 0 || static_cast<std::size_t>(size) == sizeof target) {
      errno = size == 0 ? ENOENT : ENAMETOOLONG;
      return false;
    }
    std::string spelt(target, static_cast<std::size_t>(size));
    // The target's final name inherits last: if the file name b links to "x/y", y becomes the file
    // name and x a directory.
    add_steps(steps, spelt, step.last);
    if (spelt.front() == '/') return enter_at(AT_FDCWD, "/", "/");
    return true;
  }

  // Keeps the links met before the failure, so a caller can judge them before it reports the
  // error. No descriptor is handed out.
  TracedPath failed(int error_number) {
    if (result_.file >= 0) ::close(result_.file);
    TracedPath traced;
    traced.error_number = error_number;
    traced.links = std::move(result_.links);
    return traced;
  }

  int current_ = -1;
  std::string path_;
  TracedPath result_;
};

bool same_directory(int descriptor, const char* other) {
  struct stat one {}, two {};
  return ::fstat(descriptor, &one) == 0 && ::stat(other, &two) == 0 && one.st_dev == two.st_dev &&
         one.st_ino == two.st_ino;
}

}  // namespace

TracedPath trace_path(int start, const std::string& start_path, const std::string& path,
                      bool to_file) {
  return Tracer().trace(start, start_path, path, to_file);
}

EnteredDirectories enter_given_directories(const std::vector<std::string>& directories,
                                           const char* pwd) {
  EnteredDirectories entered;
  std::optional<std::string> here;
  const bool from_here = directories.empty() || directories.front().empty() ||
                         directories.front().front() != '/';
  // Only a pwd that names the working directory is the way the shell
  // came; one that is its real path holds no link.
  struct stat named {}, working {};
  if (from_here && pwd && pwd[0] == '/' && ::stat(pwd, &named) == 0 &&
      ::stat(".", &working) == 0 && named.st_dev == working.st_dev &&
      named.st_ino == working.st_ino && (here = working_directory()) && *here != pwd) {
    TracedPath traced = trace_path(AT_FDCWD, "/", pwd, false);
    // The walk is separate from the stat calls above, so its end is compared again; if it differs,
    // its links are dropped and the real path stays.
    if (traced.error_number == 0 && same_directory(traced.directory, ".")) {
      entered.links = std::move(traced.links);
      here = pwd;
    }
    if (traced.directory >= 0) ::close(traced.directory);
  }
  for (const std::string& directory : directories) {
    if (!here) here = working_directory().value_or(".");
    TracedPath traced = trace_path(AT_FDCWD, *here, directory, false);
    // Added before the error is looked at, so links on a failed path are reported too.
    for (LinkFacts& link : traced.links) entered.links.push_back(std::move(link));
    int error_number = traced.error_number;
    // Enters the very directory that was walked, without resolving its path again. A later failure
    // does not undo this: with a entered and b missing, the process stays in a.
    if (error_number == 0 && ::fchdir(traced.directory) != 0) error_number = errno;
    if (traced.directory >= 0) ::close(traced.directory);
    if (error_number != 0) {
      entered.failed = directory;
      entered.error_number = error_number;
      return entered;
    }
    here = traced.directory_path;
  }
  entered.entered = true;
  return entered;
}

std::optional<Refusal> judge_given_links(const std::vector<LinkFacts>& links, uid_t user,
                                         const std::string& mend) {
  SystemAccounts accounts;
  // Judged in the order they were met, ending at the first refusal; an empty list refuses nothing.
  for (const LinkFacts& link : links) {
    if (auto refusal = judge_link(link, user, accounts, mend)) return refusal;
  }
  return std::nullopt;
}

}  // namespace tarnivello::platform
