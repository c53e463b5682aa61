#include "platform/posix/trust_facts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/scratch_disk.hpp"

namespace tarnivello::platform {
namespace {

namespace fs = std::filesystem;

struct stat status_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status;
}

std::vector<std::string> chain_paths(const fs::path& directory,
                                     const CheckedDirectories* checked) {
  int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_GE(descriptor, 0);
  std::vector<DirectoryFacts> chain;
  std::string failed;
  EXPECT_EQ(gather_chain(descriptor, directory.string(), status_of(directory), chain,
                                   failed, checked),
            0)
      << failed;
  ::close(descriptor);
  std::vector<std::string> paths;
  for (const DirectoryFacts& each : chain) paths.push_back(each.path);
  return paths;
}

// The climb from a directory reads every directory up to the root, or
// up to one that passed before with all above it, and no further; one
// that passed only as a directory above another is read again when it is
// the one asked about, and one that changed since is read again.
TEST(GatherChain, TheClimbEndsBelowADirectoryThatPassedAsItStillIs) {
  testing::ScratchDirectory scratch;
  const fs::path top = scratch.path() / "top";
  const fs::path middle = top / "middle";
  const fs::path bottom = middle / "bottom";
  fs::create_directories(bottom);
  std::vector<std::string> whole = chain_paths(bottom, nullptr);
  ASSERT_GE(whole.size(), 4u);
  EXPECT_EQ(whole[0], bottom.string());
  EXPECT_EQ(whole[1], middle.string());
  EXPECT_EQ(whole[2], top.string());
  EXPECT_EQ(whole.back(), "/");

  CheckedDirectories checked(::geteuid());
  EXPECT_EQ(chain_paths(bottom, &checked), whole);
  checked.add(status_of(top), true);
  EXPECT_EQ(chain_paths(bottom, &checked),
            (std::vector<std::string>{bottom.string(), middle.string()}));
  // Asked about itself, a directory that passed as one above is read
  // again, and all above it.
  std::vector<std::string> from_top = chain_paths(top, &checked);
  EXPECT_EQ(from_top, std::vector<std::string>(whole.begin() + 2, whole.end()));
  checked.add(status_of(bottom), false);
  EXPECT_TRUE(chain_paths(bottom, &checked).empty());

  // A change to the directory that passed (its mode) and it is read again.
  fs::permissions(top, fs::perms::group_write, fs::perm_options::add);
  EXPECT_EQ(chain_paths(middle, &checked), std::vector<std::string>(whole.begin() + 1, whole.end()));
}

// The account database as the process sees it: the run's own primary
// group is listed whole and holds the run's user; a gid that nothing has
// is listed, with no entry and no account.
TEST(SystemAccounts, AGroupHoldsEveryAccountThatHasIt) {
  SystemAccounts accounts;
  std::optional<gid_t> primary;
  ASSERT_EQ(accounts.primary_group(::geteuid(), primary), 0);
  if (!primary) GTEST_SKIP() << "the tests run as a uid without an account";
  const GroupFacts& own = accounts.group(*primary);
  EXPECT_TRUE(own.listed) << own.unlisted_cause;
  EXPECT_TRUE(own.accounts.contains(::geteuid()));
  EXPECT_TRUE(accounts.user_name(::geteuid()).has_value());
  gid_t unused = 4'000'000'000u;
  const GroupFacts& none = accounts.group(unused);
  EXPECT_TRUE(none.listed) << none.unlisted_cause;
  EXPECT_TRUE(none.name.empty());
  EXPECT_TRUE(none.accounts.empty());
}

}  // namespace
}  // namespace tarnivello::platform
