/*
 * Checks when a recorded pass still counts, using made-up status values instead of real
 * directories. The table records one pass, changes a copy of the status and asks again; the last
 * test follows one object through several additions.
 */
#include "platform/posix/checked_directories.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tarnivello::platform {
namespace {

struct stat directory_status() {
  struct stat status {};
  status.st_dev = 8;
  status.st_ino = 1234;
  status.st_uid = 0;
  status.st_gid = 0;
  status.st_mode = S_IFDIR | 0755;
  status.st_ctim = {1700000000, 5};
  return status;
}

// A pass holds for the very directory as it was, and never more strictly
// than it was made: the one asked about counts every writer, one above it
// (where a sticky bit excuses all but its owner) fewer.
TEST(CheckedDirectories, APassHoldsForTheDirectoryAsItWasAndAsStrictlyAsItWasMade) {
  struct Case {
    const char* what;
    bool passed_above;
    // What happens to the directory between the pass and the question.
    std::function<void(struct stat&)> since;
    bool asked_above;
    bool holds;
  };
  auto unchanged = [](struct stat&) {};
  // The rows with a changed time, mode, owner or group start from the stricter pass and ask the
  // looser question, which would hold without the change, so only the change can make it fail.
  const Case cases[] = {
      {"as asked about, asked so again", false, unchanged, false, true},
      {"as asked about, asked as one above", false, unchanged, true, true},
      {"as one above, asked as one above", true, unchanged, true, true},
      {"as one above, asked about itself", true, unchanged, false, false},
      {"another inode", false, [](struct stat& s) { ++s.st_ino; }, false, false},
      {"another device", false, [](struct stat& s) { ++s.st_dev; }, false, false},
      {"changed since (a chmod, an ACL, a name)", false,
       [](struct stat& s) { ++s.st_ctim.tv_nsec; }, true, false},
      {"changed a second later", false, [](struct stat& s) { ++s.st_ctim.tv_sec; }, true, false},
      {"another mode", false, [](struct stat& s) { s.st_mode |= 0002; }, true, false},
      {"another owner", false, [](struct stat& s) { s.st_uid = 1001; }, true, false},
      {"another group", false, [](struct stat& s) { s.st_gid = 50; }, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new object for each row, so no pass carries over to the next.
    CheckedDirectories checked(1001);
    checked.add(directory_status(), c.passed_above);
    struct stat now = directory_status();
    c.since(now);
    EXPECT_EQ(checked.passed(now, c.asked_above), c.holds);
  }
}

TEST(CheckedDirectories, TheStricterPassStaysAndAChangedDirectoryStartsOver) {
  CheckedDirectories checked(0);
  EXPECT_EQ(checked.user(), 0u);
  EXPECT_FALSE(checked.passed(directory_status(), true));
  checked.add(directory_status(), false);
  checked.add(directory_status(), true);  // found again above another
  // The looser second pass did not weaken the first: above stays false && true, which is false.
  EXPECT_TRUE(checked.passed(directory_status(), false));
  struct stat changed = directory_status();
  changed.st_ctim.tv_sec += 1;
  checked.add(changed, true);
  // The changed status took the place of the old record, so the old status no longer passes even
  // as a directory above.
  EXPECT_FALSE(checked.passed(directory_status(), true));
  EXPECT_TRUE(checked.passed(changed, true));
  // The earlier strict pass is not carried over to the changed directory, which was added only as
  // one above.
  EXPECT_FALSE(checked.passed(changed, false));
}

}  // namespace
}  // namespace tarnivello::platform
