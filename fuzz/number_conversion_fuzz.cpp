// Number conversion over arbitrary field bytes: it fails only with 6 or
// 13, and a plain decimal number (sign, digits with one point, exponent,
// at most 18 significant digits) gives what the C library's conversion to
// double and then to float gives.
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "testing/fuzz_bytes.hpp"
#include "services/failure.hpp"
#include "services/number_conversion.hpp"

using namespace tarnivello;
using tarnivello::fuzz::expect;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct PlainDecimal {
  std::string number;  // as strtod takes it
  char type_mark = 0;  // '#', '!', '%', '&' or none
  bool integer_form = false;
};

// The field as a plain decimal number, or nothing when it is any other form.
std::optional<PlainDecimal> plain_decimal(const std::string& field) {
  std::size_t i = field.find_first_not_of(" \t");
  // Only the first 255 bytes after the leading blanks take part.
  if (i == std::string::npos || field.size() - i > 255) return std::nullopt;
  PlainDecimal plain;
  std::size_t start = i;
  if (field[i] == '+' || field[i] == '-') ++i;
  std::size_t digits = 0, significant = 0;
  bool point = false, nonzero_seen = false;
  for (; i < field.size(); ++i) {
    char c = field[i];
    if (c == '.' && !point) {
      point = true;
    } else if (is_digit(c)) {
      ++digits;
      nonzero_seen = nonzero_seen || c != '0';
      if (nonzero_seen) ++significant;
    } else {
      break;
    }
  }
  if (digits == 0 || significant > 18) return std::nullopt;
  bool exponent = false;
  if (i < field.size() && (field[i] == 'e' || field[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < field.size() && (field[j] == '+' || field[j] == '-')) ++j;
    std::size_t exponent_digits = 0;
    while (j < field.size() && is_digit(field[j]) && exponent_digits < 6) ++j, ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
    exponent = true;
    i = j;
  }
  plain.number = field.substr(start, i - start);
  if (i < field.size()) {
    char c = field[i];
    if (c != '#' && c != '!' && c != '%' && c != '&') return std::nullopt;
    plain.type_mark = c;
    ++i;
  }
  if (i != field.size()) return std::nullopt;
  plain.integer_form = !point && !exponent;
  return plain;
}

bool fits_type_mark(const PlainDecimal& plain, double value) {
  if (plain.type_mark == '%') return plain.integer_form && value >= -32768 && value <= 32767;
  if (plain.type_mark == '&')
    return plain.integer_form && value >= -2147483648.0 && value <= 2147483647.0;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_ALL, "C");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string field(reinterpret_cast<const char*>(data), size);
  float value = 0;
  int failure = 0;
  try {
    value = number_from_field(field);
  } catch (const Failure& f) {
    failure = f.number();
  }
  expect(failure == 0 || failure == 6 || failure == 13, "a number fails only with 6 or 13");
  if (failure == 0) expect(std::isfinite(value), "a number is finite");

  auto plain = plain_decimal(field);
  if (!plain) return 0;
  double reference = std::strtod(plain->number.c_str(), nullptr);
  if ((plain->type_mark == '%' || plain->type_mark == '&') && !plain->integer_form) {
    // Whether the mark or the size is looked at first is open.
    expect(failure == 13 || failure == 6, "a type mark on a point or exponent fails");
    return 0;
  }
  // Halfway between the largest float and the next power of two: from here
  // on the rounding to float gives infinity.
  constexpr double float_overflow = 0x1.ffffffp+127;
  if (std::fabs(reference) >= float_overflow) {
    expect(failure == 6, "a number beyond single precision overflows");
    return 0;
  }
  if (!fits_type_mark(*plain, reference)) {
    expect(failure == 13, "a type mark that does not fit is a type mismatch");
    return 0;
  }
  auto rounded = static_cast<float>(reference);
  if (std::fabs(reference) > std::numeric_limits<float>::max()) {
    // Rounds down to the largest single-precision value: either answer.
    expect(failure == 6 || value == rounded, "a number just past the largest float");
    return 0;
  }
  expect(failure == 0, "a plain decimal number converts");
  expect(value == rounded, "a plain decimal number is strtod's value rounded to float");
  return 0;
}
