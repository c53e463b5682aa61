#include "services/number_conversion.hpp"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "services/failure.hpp"

namespace tarnivello {

namespace {

constexpr std::size_t bytes_taking_part = 255;
constexpr std::size_t significant_digits = 18;
// Far beyond any exponent that still gives a finite, non-zero double.
constexpr long long exponent_bound = 100'000'000;

bool is_leading_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool is_passed_over(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int digit_value(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  return value < base ? value : -1;
}

// "%" and "&" after the number demand a whole number written without
// point or exponent, in the 16-bit or 32-bit range.
void check_type_mark(int mark, bool whole, double value) {
  if (mark == '%' && (!whole || value < -32768.0 || value > 32767.0)) {
    raise_failure(FailureNumber::type_mismatch, {"", "a number marked % must be whole, from -32768 to 32767"});
  }
  if (mark == '&' && (!whole || value < -2147483648.0 || value > 2147483647.0)) {
    raise_failure(FailureNumber::type_mismatch, {"", "a number marked & must be whole, from -2147483648 to 2147483647"});
  }
}

[[noreturn]] void too_large() { raise_failure(FailureNumber::overflow, {"", "the number is too large"}); }

// A magnitude that would round beyond the largest single: from the largest
// single plus half its last place on (the tie rounds up, to even).
constexpr double single_overflow = static_cast<double>(FLT_MAX) + 0x1p103;

float single_from_double(double value) {
  if (std::fabs(value) >= single_overflow) too_large();
  float single = static_cast<float>(value);
  return single == 0.0f ? 0.0f : single;
}

// &H hexadecimal, &O octal, or & followed by octal digits.
float ampersand_number(std::string_view field) {
  std::size_t at = 1;
  int base = 8;
  if (at < field.size() && (field[at] == 'H' || field[at] == 'h')) {
    base = 16;
    ++at;
  } else if (at < field.size() && (field[at] == 'O' || field[at] == 'o')) {
    ++at;
  }
  std::uint64_t digits = 0;
  for (; at < field.size(); ++at) {
    int digit = digit_value(field[at], base);
    if (digit < 0) break;
    digits = digits * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    if (digits > 0xFFFF'FFFFu) raise_failure(FailureNumber::overflow, {"", "an &H or &O number beyond 32 bits"});
  }
  std::int32_t value = digits <= 0xFFFFu
                           ? static_cast<std::int16_t>(static_cast<std::uint16_t>(digits))
                           : static_cast<std::int32_t>(static_cast<std::uint32_t>(digits));
  int mark = at < field.size() ? static_cast<unsigned char>(field[at]) : -1;
  check_type_mark(mark, true, value);
  return static_cast<float>(value);
}

// The decimal digits D (at most 18) and the power of ten they stand with.
struct DecimalDigits {
  char digits[significant_digits];
  std::size_t count = 0;
  long long power = 0;
};

// The correctly rounded double of D x 10^power; sets overflow instead when
// it lies beyond the double range.
double double_of(const DecimalDigits& number, bool& overflow) {
  overflow = false;
  if (number.count == 0) return 0.0;
  char text[significant_digits + 24];
  char* end = text;
  for (std::size_t i = 0; i < number.count; ++i) *end++ = number.digits[i];
  *end++ = 'e';
  end = std::to_chars(end, text + sizeof text, number.power).ptr;
  double value = 0.0;
  auto [ptr, error] = std::from_chars(text, end, value);
  (void)ptr;
  if (error == std::errc::result_out_of_range) {
    // Too large, or too small for any double (and then far below a single).
    long long magnitude = number.power + static_cast<long long>(number.count);
    overflow = magnitude > 0;
    return 0.0;
  }
  return value;
}

float decimal_number(std::string_view field) {
  std::size_t at = 0;
  auto peek = [&]() -> int {
    while (at < field.size() && is_passed_over(field[at])) ++at;
    return at < field.size() ? static_cast<unsigned char>(field[at]) : -1;
  };
  bool negative = false;
  int c = peek();
  if (c == '+' || c == '-') {
    negative = c == '-';
    ++at;
  }

  DecimalDigits number;
  bool point = false;
  for (;;) {
    c = peek();
    if (c >= 0 && is_digit(static_cast<char>(c))) {
      if (number.count == 0 && c == '0') {
        if (point) --number.power;  // a leading zero only places the point
      } else if (number.count < significant_digits) {
        number.digits[number.count++] = static_cast<char>(c);
        if (point) --number.power;
      } else if (!point) {
        ++number.power;  // beyond 18 digits, only the place of the point counts
      }
      ++at;
    } else if (c == '.' && !point) {
      point = true;
      ++at;
    } else {
      break;
    }
  }

  bool exponent = false;
  if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    exponent = true;
    ++at;
    bool exponent_negative = false;
    c = peek();
    if (c == '+' || c == '-') {
      exponent_negative = c == '-';
      ++at;
    }
    long long exponent_value = 0;
    for (c = peek(); c >= 0 && is_digit(static_cast<char>(c)); c = peek()) {
      if (exponent_value < exponent_bound) exponent_value = exponent_value * 10 + (c - '0');
      ++at;
    }
    number.power += exponent_negative ? -exponent_value : exponent_value;
  }

  bool overflow = false;
  double value = double_of(number, overflow);
  if (negative) value = -value;
  check_type_mark(peek(), !point && !exponent, value);
  if (overflow) too_large();
  return single_from_double(value);
}

}  // namespace

float number_from_field(std::string_view collected) {
  std::size_t start = 0;
  while (start < collected.size() && is_leading_blank(collected[start])) ++start;
  std::string_view field = collected.substr(start, bytes_taking_part);
  try {
    if (!field.empty() && field.front() == '&') return ampersand_number(field);
    return decimal_number(field);
  } catch (const Failure& failure) {
    // The number as it was read, in front of what is wrong with it.
    raise_with_cause(failure, {{}, printable_text(field) + ": " + failure.cause().reason});
  }
}

}  // namespace tarnivello
