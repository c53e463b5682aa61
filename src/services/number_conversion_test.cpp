#include "services/number_conversion.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "services/failure.hpp"
#include "testing/service_fixtures.hpp"

namespace tarnivello {
namespace {

using namespace std::string_literals;
using testing::failure_of;

struct NumberCase {
  std::string field;
  float value;
  int failure;  // raised instead of giving the value
};

TEST(NumberFromField, Forms) {
  const NumberCase cases[] = {
      // Decimal forms.
      {"", 0, 0},
      {"abc", 0, 0},
      {"-", 0, 0},
      {"12abc", 12, 0},
      {"1e1", 10, 0},
      {"1D2", 100, 0},
      {"1d-2", 0.01f, 0},
      {".5", 0.5f, 0},
      {"-3", -3, 0},
      {"+4", 4, 0},
      {"-.25", -0.25f, 0},
      {"1.2.3", 1.2f, 0},
      {"1e", 1, 0},
      {"2E+", 2, 0},
      {"3e5e7", 3e5f, 0},
      {"+-5", 0, 0},
      {" \t\n 9", 9, 0},
      {"1\t2\n3\r4", 1234, 0},
      {"1 2", 12, 0},
      {"- 5", -5, 0},
      {"1e\t2", 100, 0},
      {"0.000123", 0.000123f, 0},
      {"000000000000000000000000042", 42, 0},
      // Only 18 significant digits take part; the rest place the point.
      {"1234567890123456789999", 1.23456789012345678e21f, 0},
      {"0.1234567890123456789999e18", static_cast<float>(123456789012345678.0), 0},
      // Rounded twice: this lies just above the midpoint of 1 and the next
      // single, but its double is the midpoint itself, which ties to 1.
      {"1.00000005960464478", 1.0f, 0},
      {"1.0000000596046449", 1.0000001f, 0},
      // The 18th digit decides, the 19th does not (digits are cut, not rounded).
      {"1.000000059604644899", 1.0000001f, 0},
      {"1.0000000596046448899", 1.0f, 0},
      // Exponents of any size.
      {"1e-99999999999999", 0, 0},
      {"0e99999999999999", 0, 0},
      {"1e-400", 0, 0},
      {"1e-45", 1e-45f, 0},
      {"-1e-50", 0, 0},
      {"3.4E38", 3.4e38f, 0},
      {"3.4028234E38", FLT_MAX, 0},
      {"-3.4028234E38", -FLT_MAX, 0},
      {"3.40282347E+38", FLT_MAX, 0},  // the largest single as printed
      {"3.40282356E+38", FLT_MAX, 0},  // less than half its last place above
      {"3.40282357E+38", 0, 6},        // more than half a place above
      {"1E39", 0, 6},
      {"-1E39", 0, 6},
      {"1e309", 0, 6},
      {"1e99999999999999", 0, 6},
      // Type marks.
      {"7#", 7, 0},
      {"7.5!", 7.5f, 0},
      {"7%", 7, 0},
      {"-32768%", -32768, 0},
      {"32767%", 32767, 0},
      {"32768%", 0, 13},
      {"7.5%", 0, 13},
      {"7.%", 0, 13},
      {"1e1%", 0, 13},
      {"1E39%", 0, 13},
      {"2147483647&", 2147483647.0f, 0},
      {"-2147483648&", -2147483648.0f, 0},
      {"2147483648&", 0, 13},
      {"5.0&", 0, 13},
      {"7 %", 7, 0},
      {"%", 0, 0},
      // Ampersand forms.
      {"&HF", 15, 0},
      {"&hff", 255, 0},
      {"&HFFFF", -1, 0},
      {"&H8000", -32768, 0},
      {"&H7FFF", 32767, 0},
      {"&H10000", 65536, 0},
      {"&HFFFFFFFF", -1, 0},
      {"&H80000000", -2147483648.0f, 0},
      {"&H100000000", 0, 6},
      {"&O17", 15, 0},
      {"&17", 15, 0},
      {"&18", 1, 0},
      {"&H", 0, 0},
      {"&", 0, 0},
      {"&H 1", 0, 0},
      {"&HFFFF%", -1, 0},
      {"&H10000%", 0, 13},
      {"&HFG", 15, 0},
      // Only 255 bytes after the leading blanks take part.
      {"   " + std::string(253, '0') + "12e3", 12, 0},
      {std::string(254, '0') + "12", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("field '" + c.field + "'");
    float value = 0;
    EXPECT_EQ(failure_of([&] { value = number_from_field(c.field); }), c.failure);
    if (c.failure == 0) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(NumberFromField, ZeroIsNeverNegative) {
  for (const char* field : {"-0", "-0.0e5", "-1e-400", "-"}) {
    EXPECT_FALSE(std::signbit(number_from_field(field))) << field;
  }
}

}  // namespace
}  // namespace tarnivello
