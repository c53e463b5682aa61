#include "services/failure.hpp"


namespace tarnivello {

namespace {

struct FailureText {
  int number;
  const char* message;
};

constexpr FailureText failure_texts[] = {
    {5, "Illegal function call"},    {6, "Overflow"},
    {7, "Out of memory"},            {13, "Type mismatch"},
    {14, "Out of string space"},     {16, "String formula too complex"},
    {24, "Device timeout"},          {25, "Device fault"},
    {27, "Out of paper"},            {52, "Bad file name or number"},
    {53, "File not found"},          {54, "Bad file mode"},
    {55, "File already open"},       {57, "Device I/O error"},
    {61, "Disk full"},               {62, "Input past end of file"},
    {64, "Bad file name"},           {67, "Too many files"},
    {68, "Device unavailable"},      {70, "Permission denied"},
    {71, "Disk not ready"},          {72, "Disk-media error"},
    {75, "Path/File access error"},  {76, "Path not found"},
};

}  // namespace

const char* failure_message(int number) noexcept {
  for (const auto& text : failure_texts) {
    if (text.number == number) return text.message;
  }
  return "Unprintable error";
}

const char* Failure::what() const noexcept { return failure_message(number_); }

void raise_failure(int number) { throw Failure(number); }

}  // namespace tarnivello
