#include "platform/posix/directory_listing.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "testing/scratch_disk.hpp"

namespace tarnivello::platform {
namespace {

namespace fs = std::filesystem;
using testing::put_file;

std::set<std::string> listed(int directory, ListFrom from, int& error_number) {
  std::set<std::string> names;
  error_number = list_directory(directory, from, [&](const char* name) {
    names.insert(name);
    return true;
  });
  return names;
}

// More names than one block of the kernel's holds, so the listing takes
// several reads; each listing gives every name once, through a readable
// descriptor (fresh, or read before and set back) and through one opened
// only as a path, whatever it is told of the descriptor.
TEST(DirectoryListing, EveryNameOnceWhereverTheDescriptorStands) {
  testing::ScratchDirectory scratch;
  std::set<std::string> expected{".", ".."};
  for (int i = 0; i < 600; ++i) {
    std::string name = std::string(100, 'n') + std::to_string(i);
    put_file(scratch.path() / name, "");
    expected.insert(name);
  }
  int readable = ::open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int path_only = ::open(scratch.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(readable, 0);
  ASSERT_GE(path_only, 0);
  struct Case {
    const char* what;
    int descriptor;
    ListFrom from;
  };
  const Case cases[] = {
      {"readable, never read", readable, ListFrom::start},
      {"readable, read before", readable, ListFrom::anywhere},
      {"readable, read again", readable, ListFrom::anywhere},
      {"readable, told it is a path", readable, ListFrom::path_only},
      {"a path", path_only, ListFrom::path_only},
      {"a path, told nothing", path_only, ListFrom::anywhere},
      {"a path, told it was never read", path_only, ListFrom::start},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int error_number = -1;
    EXPECT_EQ(listed(c.descriptor, c.from, error_number), expected);
    EXPECT_EQ(error_number, 0);
  }
  // Stopped early, the next listing still starts at the first name.
  int seen = 0;
  EXPECT_EQ(list_directory(readable, ListFrom::anywhere, [&](const char*) { return ++seen < 3; }),
            0);
  EXPECT_EQ(seen, 3);
  int error_number = -1;
  EXPECT_EQ(listed(readable, ListFrom::anywhere, error_number).size(), expected.size());
  ::close(readable);
  ::close(path_only);
}

TEST(DirectoryListing, WhatMayNotBeListedIsItsErrno) {
  testing::ScratchDirectory scratch;
  put_file(scratch.path() / "file", "x");
  int file = ::open((scratch.path() / "file").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(file, 0);
  int error_number = 0;
  EXPECT_TRUE(listed(file, ListFrom::anywhere, error_number).empty());
  EXPECT_EQ(error_number, ENOTDIR);
  ::close(file);
  int closed = ::open(scratch.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(closed, 0);
  ::close(closed);
  EXPECT_TRUE(listed(closed, ListFrom::anywhere, error_number).empty());
  EXPECT_EQ(error_number, EBADF);
}

}  // namespace
}  // namespace tarnivello::platform
