#include "platform/posix/directory_walk.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <utility>

#include "platform/posix/trust_facts.hpp"
#include "platform/posix/trust_policy.hpp"
#include "platform/posix/given_paths.hpp"
#include "platform/posix/interrupted_calls.hpp"
#include "platform/posix/path_resolution.hpp"

namespace tarnivello::platform {

namespace {

constexpr int most_links = most_links_in_a_path;

struct Step {
  std::string name;
  bool exact = false;  // from a link: as spelt, in no other letter case
  bool last = false;   // the last component asked for, or part of what its link holds
};

// Each directory is opened to be read where it may be (for a name in
// another letter case, and the last for its listing, its sync and its
// ACL), else as a path, which needs no more than the way there; readable
// tells which.
int open_below(int directory, const std::string& name, bool& readable) {
  constexpr int flags = O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int descriptor = open_at_retrying(directory, name.c_str(), O_RDONLY | flags);
  readable = descriptor >= 0;
  if (descriptor < 0 && errno == EACCES) {
    descriptor = open_at_retrying(directory, name.c_str(), O_PATH | flags);
  }
  return descriptor;
}

class Walk {
 public:
  Walk(bool started_by_root, CheckedDirectories& checked)
      : user_(checked.user()), started_by_root_(started_by_root), checked_(checked) {}
  ~Walk() {
    let_go();
    let_go_of_parent();
  }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  WalkedDirectory to(const std::vector<std::string>& components, const WalkStart& from) {
    std::deque<Step> steps;
    for (std::size_t i = from.taken; i < components.size(); ++i) {
      if (!components[i].empty()) steps.push_back({components[i], false, false});
    }
    if (!steps.empty()) steps.back().last = true;
    if (from.descriptor >= 0) {
      current_ = from.descriptor;
      path_ = from.path;
      borrowed_ = true;
      readable_ = true;  // where it may be read: its listing finds out
      listed_ = true;    // and may have been read before
    } else if (!restart()) {
      return failed(errno, false);
    }
    int links = 0;
    while (!steps.empty()) {
      Step step = std::move(steps.front());
      steps.pop_front();
      if (step.exact && step.name == ".") continue;
      if (step.exact && step.name == "..") {
        int parent = open_at_retrying(current_, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (parent < 0) return failed(errno, step.last);
        enter(parent, parent_of(path_), false);
        continue;
      }
      std::string name = step.name;
      bool readable = false;
      int next = open_below(current_, name, readable);
      if (next < 0 && errno == ENOENT && !step.exact) {
        NameChoice choice = letter_case_of(name);
        if (choice.refusal) return refused(std::move(*choice.refusal));
        if (choice.name) {
          name = *choice.name;
          next = open_below(current_, name, readable);
        } else {
          errno = ENOENT;
        }
      }
      if (next >= 0) {
        // The directory it was found in by its name is kept: the one
        // above it, should it be the last, for the check.
        enter(next, joined(path_, name), readable, name != "." && name != "..");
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
      LinkFacts link{joined(path_, name), info.st_uid, {}};
      if (int error = gather_directory(current_, path_, false, link.holder); error != 0) {
        return unknown(path_, error);
      }
      if (auto refusal = judge_link(link, user_, accounts_)) return refused(std::move(*refusal));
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
    bool readable = false;
    int root = open_below(AT_FDCWD, "/", readable);
    if (root < 0) return false;
    enter(root, "/", readable);
    return true;
  }

  // Where the current directory's descriptor stands for a listing, which
  // is about to read it.
  ListFrom listing() {
    if (!readable_) return ListFrom::path_only;
    return std::exchange(listed_, true) ? ListFrom::anywhere : ListFrom::start;
  }

  void let_go() {
    if (current_ >= 0 && !borrowed_) ::close(current_);
    current_ = -1;
    borrowed_ = false;
  }

  void let_go_of_parent() {
    if (parent_ >= 0 && !parent_borrowed_) ::close(parent_);
    parent_ = -1;
    parent_borrowed_ = false;
  }

  // Enters the directory, given open; found_in_current when it was opened
  // by its name in the current one, which is kept as the one above it.
  void enter(int descriptor, std::string path, bool readable, bool found_in_current = false) {
    let_go_of_parent();
    if (found_in_current) {
      parent_ = std::exchange(current_, -1);
      parent_borrowed_ = std::exchange(borrowed_, false);
    }
    let_go();
    current_ = descriptor;
    path_ = std::move(path);
    readable_ = readable;
    listed_ = false;
  }

  WalkedDirectory failed(int error_number, bool at_last) {
    WalkedDirectory walked;
    walked.outcome = WalkedDirectory::Outcome::failed;
    walked.error_number = error_number;
    walked.at_last = at_last;
    return walked;
  }

  WalkedDirectory refused(Refusal refusal) {
    return refused(refusal.path, std::move(refusal.reason));
  }

  // The entry that stands for the name in another letter case, where the
  // exact spelling is missing; nothing when none is to be taken.
  NameChoice letter_case_of(const std::string& name) {
    std::vector<NameVariant> variants = gather_name_variants(current_, name, listing());
    if (variants.empty()) return {};
    DirectoryFacts here;
    if (int error = gather_directory(current_, path_, false, here); error != 0) {
      NameChoice choice;
      choice.refusal = Refusal{path_, std::string("who may write it could not be read (") +
                                          std::strerror(error) + "); refused"};
      return choice;
    }
    return choose_letter_case(here, variants, user_, accounts_);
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
    // the same. The directory the walk started at stays its owner's: the
    // one reached is a descriptor of its own.
    if (!readable_ || borrowed_) {
      int readable = open_at_retrying(current_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (readable < 0 && borrowed_) {
        readable = open_at_retrying(current_, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (readable < 0) return failed(errno, true);
      }
      if (readable >= 0) {
        let_go();  // the same directory: the one above it stays
        current_ = readable;
        readable_ = true;
      }
    }
    struct stat status {};
    if (::fstat(current_, &status) != 0) return unknown(path_, errno);
    std::vector<DirectoryFacts> chain;
    std::string failed_path;
    int error = gather_chain(current_, path_, status, chain, failed_path, &checked_, parent_);
    let_go_of_parent();
    if (error != 0) return unknown(failed_path, error);
    if (auto refusal = judge_output_directory(chain, user_, started_by_root_, accounts_)) {
      return refused(std::move(*refusal));
    }
    for (const DirectoryFacts& each : chain) checked_.add(each.status, each.above);
    WalkedDirectory walked;
    walked.outcome = WalkedDirectory::Outcome::reached;
    walked.descriptor = current_;
    walked.path = path_;
    walked.status = status;
    current_ = -1;
    return walked;
  }

  const uid_t user_;
  const bool started_by_root_;
  CheckedDirectories& checked_;
  SystemAccounts accounts_;
  int current_ = -1;
  bool borrowed_ = false;  // the start's, not the walk's to close
  // The directory the current one was opened in by its name, while that
  // was the last step: open, for the check.
  int parent_ = -1;
  bool parent_borrowed_ = false;
  bool readable_ = false;  // opened to be read, not only as a path
  bool listed_ = false;    // read since it was opened
  std::string path_;
};

}  // namespace

WalkedDirectory walk_to_directory(const std::vector<std::string>& components,
                                  const WalkStart& start, bool started_by_root,
                                  CheckedDirectories& checked) {
  return Walk(started_by_root, checked).to(components, start);
}

}  // namespace tarnivello::platform
