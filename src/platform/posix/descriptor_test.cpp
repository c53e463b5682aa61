#include "platform/posix/descriptor.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tarnivello::platform {
namespace {

bool is_open(int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF; }

int opened() {
  int descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_GE(descriptor, 0);
  return descriptor;
}

// Each way a descriptor leaves its owner closes it exactly once: a move
// leaves the source empty (its end closes nothing the new owner holds),
// a move onto a holder closes what that one held, release closes nothing.
TEST(Descriptor, ClosesWhatItHoldsOnceAndOnlyWhileItHoldsIt) {
  int number = opened();
  {
    Descriptor first(number);
    {
      Descriptor second(std::move(first));
      EXPECT_FALSE(first.valid());
      EXPECT_EQ(first.get(), -1);
      EXPECT_EQ(second.get(), number);
      first = std::move(second);
      EXPECT_FALSE(second.valid());
    }
    EXPECT_TRUE(is_open(number)) << "an emptied holder closed what it handed on";
    EXPECT_EQ(first.get(), number);
  }
  EXPECT_FALSE(is_open(number));

  int replaced = opened();
  int kept = opened();
  {
    Descriptor holder(replaced);
    Descriptor other(kept);
    holder = std::move(other);
    EXPECT_FALSE(is_open(replaced)) << "the one overwritten by a move stays open";
    EXPECT_TRUE(is_open(kept));
    holder.reset();
    EXPECT_FALSE(is_open(kept));
    EXPECT_FALSE(holder.valid());
  }

  int handed = opened();
  {
    Descriptor holder(handed);
    EXPECT_EQ(holder.release(), handed);
    EXPECT_FALSE(holder.valid());
  }
  EXPECT_TRUE(is_open(handed)) << "a released descriptor was closed";
  ::close(handed);
}

TEST(Descriptor, CloseTellsTheOutcomeAndLeavesItEmpty) {
  int number = opened();
  Descriptor holder(number);
  EXPECT_EQ(holder.close(), 0);
  EXPECT_FALSE(holder.valid());
  EXPECT_FALSE(is_open(number));
  EXPECT_EQ(holder.close(), 0);  // nothing held: nothing to close

  Descriptor failed(-5);  // any failed open's result holds nothing
  EXPECT_FALSE(failed.valid());
}

}  // namespace
}  // namespace tarnivello::platform
