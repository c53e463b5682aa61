#include "platform/posix/start_up_pages.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnivello::platform {
namespace {

constexpr std::size_t page = 0x1000;

LoadedObject library(std::vector<LoadedSegment> segments) {
  LoadedObject object;
  object.segments = std::move(segments);
  return object;
}

// A shared library as the linker lays one out: read-only headers, code,
// read-only data, then data (whose first part is made read-only once
// relocated, but is written first).
const std::vector<LoadedSegment> usual = {
    {0x10000, 0x25388, false},   // headers, symbols
    {0x36000, 0x1550fc, false},  // code
    {0x18c000, 0x52c31, false},  // read-only data
    {0x1df8d0, 0x12680, true},   // data
};

struct Case {
  std::string what;
  std::vector<LoadedObject> objects;
  std::vector<PageRange> pages;
};

class PagesToGiveBack : public testing::TestWithParam<Case> {};

TEST_P(PagesToGiveBack, AreTheWholePagesOfSegmentsNeverWritten) {
  EXPECT_EQ(pages_to_give_back(GetParam().objects, page), GetParam().pages) << GetParam().what;
}

LoadedObject marked(LoadedObject object, bool LoadedObject::*flag) {
  object.*flag = true;
  return object;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PagesToGiveBack,
    testing::Values(
        Case{"a library: every segment but the data, each to the last whole page",
             {library(usual)},
             {{0x10000, 0x35000}, {0x36000, 0x18b000}, {0x18c000, 0x1de000}}},
        Case{"the program itself keeps its pages (and a debugger's breakpoints)",
             {marked(library(usual), &LoadedObject::program)},
             {}},
        Case{"the vDSO is the kernel's, not a file's",
             {marked(library(usual), &LoadedObject::kernel_object)},
             {}},
        Case{"a library whose code was relocated in place was written",
             {marked(library(usual), &LoadedObject::code_relocated)},
             {}},
        Case{"a page shared with the segment before or after is kept",
             {library({{0x1800, 0x3000, false}, {0x4800, 0x800, true}})},
             {{0x2000, 0x4000}}},
        Case{"a segment within one page gives nothing",
             {library({{0x1100, 0x100, false}, {0x3000, 0, false}})},
             {}},
        Case{"objects in their order, the program and the vDSO passed over",
             {marked(library({{0x1000, 0x1000, false}}), &LoadedObject::program),
              library({{0x8000, 0x2000, false}, {0xA000, 0x1000, true}}),
              marked(library({{0x20000, 0x2000, false}}), &LoadedObject::kernel_object),
              library({{0x40000, 0x1000, false}})},
             {{0x8000, 0xA000}, {0x40000, 0x41000}}}));

TEST(GiveBackStartUpPages, LeavesTheProcessRunningItsLibraries) {
  // Dropped pages of code come back on the next touch: the library's
  // string functions and the loader's look-up still work after it.
  give_back_start_up_pages();
  give_back_start_up_pages();
  std::string text = std::to_string(12345) + "-" + std::string(40, 'x');
  EXPECT_EQ(text.size(), 46u);
  EXPECT_EQ(text.find('-'), 5u);
}

}  // namespace
}  // namespace tarnivello::platform
