#include "platform/posix/directory_walk.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

#include "platform/posix/directory_writers.hpp"
#include "platform/posix/interrupted_calls.hpp"
#include "platform/posix/path_resolution.hpp"

namespace tarnivello::platform {

namespace {

// As many links as the kernel follows in one path.
constexpr int most_links = 40;

struct Step {
  std::string name;
  bool exact = false;  // from a link: as spelt, in no other letter case
  bool last = false;   // the last component asked for, or part of what its link holds
};

// The last directory is opened to be read where it may be (for its
// listing, its sync and its ACL), any other as a path.
int open_below(int directory, const std::string& name, bool last) {
  constexpr int flags = O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int descriptor = last ? open_at_retrying(directory, name.c_str(), O_RDONLY | flags) : -1;
  if (!last || (descriptor < 0 && errno == EACCES)) {
    descriptor = open_at_retrying(directory, name.c_str(), O_PATH | flags);
  }
  return descriptor;
}

std::string parent_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string who_may(uid_t user) { return user == 0 ? std::string("root") : user_words(user); }

// What to do about a writer who is not root nor the user: the command,
// for a directory that the user (or root, for a run started by root) owns;
// never a change to a directory that everyone may write (/tmp).
std::string mend(const DirectoryWriters& directory, const Writer& writer, uid_t user,
                 bool started_by_root) {
  if (directory.open_to_everyone) return "put the screens in a directory of the board's own";
  if (writer.owner()) {
    return "run it as " + user_words(writer.user) + ", or put the screens in a directory only " +
           who_may(user) + " may write";
  }
  if (directory.owner == user || (started_by_root && directory.owner == 0)) {
    return mend_words(writer, directory);
  }
  return "put the screens in a directory only " + who_may(user) + " may write";
}

class Walk {
 public:
  Walk(uid_t user, bool started_by_root) : user_(user), started_by_root_(started_by_root) {}
  ~Walk() {
    if (current_ >= 0) ::close(current_);
  }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  WalkedDirectory to(const std::vector<std::string>& components) {
    std::deque<Step> steps;
    for (std::size_t i = 0; i < components.size(); ++i) {
      if (!components[i].empty()) steps.push_back({components[i], false, false});
    }
    if (!steps.empty()) steps.back().last = true;
    if (!restart()) return failed(errno, false);
    int links = 0;
    while (!steps.empty()) {
      Step step = std::move(steps.front());
      steps.pop_front();
      if (step.exact && step.name == ".") continue;
      if (step.exact && step.name == "..") {
        int parent = open_at_retrying(current_, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (parent < 0) return failed(errno, step.last);
        enter(parent, parent_of(path_));
        continue;
      }
      std::string name = step.name;
      const bool last = steps.empty();
      int next = open_below(current_, name, last);
      if (next < 0 && errno == ENOENT && !step.exact) {
        if (auto match = entry_ignoring_case(current_, name)) {
          name = *match;
          next = open_below(current_, name, last);
        } else {
          errno = ENOENT;
        }
      }
      if (next >= 0) {
        enter(next, joined(path_, name));
        continue;
      }
      int error_number = errno;
      struct stat info {};
      if (error_number != ENOTDIR ||
          ::fstatat(current_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISLNK(info.st_mode)) {
        return failed(error_number, step.last);
      }
      // A link: followed only when nobody else could have put it there.
      const std::string link = joined(path_, name);
      if (info.st_uid != 0 && info.st_uid != user_) {
        return refused(link, "a symbolic link that belongs to " + user_words(info.st_uid) +
                                 ", which the run does not follow; refused: name the "
                                 "directory it leads to");
      }
      DirectoryWriters holder;
      if (int error = directory_writers(current_, path_, false, holder); error != 0) {
        return unknown(path_, error);
      }
      if (const Writer* writer = other_writer(holder, user_)) {
        return refused(link, "a symbolic link in " + path_ + ", where " + writer_words(*writer) +
                                 ", which the run does not follow; refused: name the "
                                 "directory it leads to");
      }
      if (++links > most_links) return failed(ELOOP, step.last);
      char target[PATH_MAX];
      ssize_t size = ::readlinkat(current_, name.c_str(), target, sizeof target);
      if (size < 0) return failed(errno, step.last);
      if (size == 0 || static_cast<std::size_t>(size) == sizeof target) {
        return failed(size == 0 ? ENOENT : ENAMETOOLONG, step.last);
      }
      std::string spelt(target, static_cast<std::size_t>(size));
      std::vector<Step> held;
      std::size_t start = 0;
      while (start <= spelt.size()) {
        std::size_t end = spelt.find('/', start);
        if (end == std::string::npos) end = spelt.size();
        if (end > start) held.push_back({spelt.substr(start, end - start), true, step.last});
        start = end + 1;
      }
      steps.insert(steps.begin(), held.begin(), held.end());
      if (spelt.front() == '/' && !restart()) return failed(errno, step.last);
    }
    return reached();
  }

 private:
  bool restart() {
    int root = open_at_retrying(AT_FDCWD, "/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return false;
    enter(root, "/");
    return true;
  }

  void enter(int descriptor, std::string path) {
    if (current_ >= 0) ::close(current_);
    current_ = descriptor;
    path_ = std::move(path);
  }

  WalkedDirectory failed(int error_number, bool at_last) {
    WalkedDirectory walked;
    walked.outcome = WalkedDirectory::Outcome::failed;
    walked.error_number = error_number;
    walked.at_last = at_last;
    return walked;
  }

  WalkedDirectory refused(const std::string& path, std::string reason) {
    WalkedDirectory walked;
    walked.outcome = WalkedDirectory::Outcome::refused;
    walked.path = path;
    walked.reason = std::move(reason);
    return walked;
  }

  // What could not be read refuses: nothing is written on a guess.
  WalkedDirectory unknown(const std::string& path, int error_number) {
    return refused(path, std::string("who may write it could not be read (") +
                             std::strerror(error_number) + "); refused");
  }

  WalkedDirectory reached() {
    // Read-only where it may be read, for the lock's directory sync and
    // the listing of leftovers; else as a path, which takes new names all
    // the same.
    if (::fcntl(current_, F_GETFL) & O_PATH) {
      int readable = open_at_retrying(current_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (readable >= 0) enter(readable, path_);
    }
    std::vector<DirectoryWriters> chain;
    std::string failed_path;
    if (int error = writers_up_to_the_root(current_, path_, chain, failed_path); error != 0) {
      return unknown(failed_path, error);
    }
    for (const DirectoryWriters& each : chain) {
      if (const Writer* writer = other_writer(each, user_)) {
        return refused(each.path, writer_words(*writer) + ", so a run as " + who_may(user_) +
                                      " would write files for other users there; refused: " +
                                      mend(each, *writer, user_, started_by_root_));
      }
    }
    WalkedDirectory walked;
    walked.outcome = WalkedDirectory::Outcome::reached;
    walked.descriptor = current_;
    walked.path = path_;
    current_ = -1;
    return walked;
  }

  const uid_t user_;
  const bool started_by_root_;
  int current_ = -1;
  std::string path_;
};

}  // namespace

WalkedDirectory walk_to_directory(const std::vector<std::string>& components,
                                  bool started_by_root) {
  return Walk(::geteuid(), started_by_root).to(components);
}

}  // namespace tarnivello::platform
