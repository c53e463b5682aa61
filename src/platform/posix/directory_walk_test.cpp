#include "platform/posix/directory_walk.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/given_paths.hpp"
#include "testing/scratch_disk.hpp"

namespace tarnivello::platform {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> components_of(const fs::path& path) {
  std::vector<std::string> components;
  for (const fs::path& part : path) {
    if (part != "/") components.push_back(part.string());
  }
  return components;
}

WalkedDirectory walk(const fs::path& path, CheckedDirectories& checked) {
  WalkedDirectory walked = walk_to_directory(components_of(path), WalkStart{}, false, checked);
  if (walked.descriptor >= 0) ::close(walked.descriptor);
  return walked;
}

// A chain of links of the run's own: as many as the kernel follows in one
// path are followed, one more is a loop.
TEST(DirectoryWalk, AsManyLinksAsTheKernelFollowsAndNoMore) {
  for (int count : {most_links_in_a_path, most_links_in_a_path + 1}) {
    testing::ScratchDirectory scratch;
    fs::create_directory(scratch.path() / "target");
    for (int i = 0; i < count; ++i) {
      fs::create_symlink(i + 1 < count ? "l" + std::to_string(i + 1) : std::string("target"),
                         scratch.path() / ("l" + std::to_string(i)));
    }
    CheckedDirectories checked(::geteuid());
    WalkedDirectory walked = walk(scratch.path() / "l0", checked);
    if (count == most_links_in_a_path) {
      EXPECT_EQ(walked.outcome, WalkedDirectory::Outcome::reached) << walked.reason;
      EXPECT_EQ(walked.path, (scratch.path() / "target").string());
    } else {
      EXPECT_EQ(walked.outcome, WalkedDirectory::Outcome::failed);
      EXPECT_EQ(walked.error_number, ELOOP);
    }
    // The paths a run is given hold the same count.
    TracedPath traced = trace_path(AT_FDCWD, "/", (scratch.path() / "l0").string(), false);
    if (traced.directory >= 0) ::close(traced.directory);
    EXPECT_EQ(traced.error_number, count == most_links_in_a_path ? 0 : ELOOP) << count;
    if (count == most_links_in_a_path) {
      EXPECT_EQ(traced.links.size(), static_cast<std::size_t>(count));
      EXPECT_EQ(traced.directory_path, (scratch.path() / "target").string());
    }
  }
}

// A sticky directory everyone may write passes as one above the directory
// reached, where only its owner counts; a later walk to it, with the same
// record of what passed, holds it to the rule of the directory itself.
TEST(DirectoryWalk, PassingAsADirectoryAboveIsNoPassAsTheDirectoryItself) {
  testing::ScratchDirectory scratch;
  const fs::path shared = scratch.path() / "shared";
  fs::create_directories(shared / "board");
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  CheckedDirectories checked(::geteuid());
  WalkedDirectory below = walk(shared / "board", checked);
  EXPECT_EQ(below.outcome, WalkedDirectory::Outcome::reached) << below.reason;
  WalkedDirectory itself = walk(shared, checked);
  EXPECT_EQ(itself.outcome, WalkedDirectory::Outcome::refused);
  EXPECT_EQ(itself.path, shared.string());
  EXPECT_TRUE(itself.reason.starts_with("everyone may write it")) << itself.reason;
}

}  // namespace
}  // namespace tarnivello::platform
