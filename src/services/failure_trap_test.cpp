#include "services/failure_trap.hpp"

#include <gtest/gtest.h>

namespace tarnivello {
namespace {

TEST(FailureReport, HasTheFixedLayout) {
  EXPECT_EQ(FailureTrap::report_text(53, Location{0x1A20, 0x0068}),
            "\r\nFile not found in line 0 of module TN       at address 1A20:0068\r\n");
  EXPECT_EQ(FailureTrap::report_text(200, Location{0, 0xABCD}),
            "\r\nUnprintable error in line 0 of module TN       at address 0000:ABCD\r\n");
}

}  // namespace
}  // namespace tarnivello
