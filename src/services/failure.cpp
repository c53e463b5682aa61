#include "services/failure.hpp"

#include <utility>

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

void append_hex_escape(std::string& text, unsigned char byte) {
  static constexpr char hex[] = "0123456789abcdef";
  text += "\\x";
  text += hex[byte >> 4];
  text += hex[byte & 15];
}

}  // namespace

const char* failure_message(int number) noexcept {
  for (const auto& text : failure_texts) {
    if (text.number == number) return text.message;
  }
  return "Unprintable error";
}

const char* Failure::what() const noexcept { return failure_message(number_); }

std::string one_line_text(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      append_hex_escape(text, byte);
    } else {
      text += c;
    }
  }
  return text;
}

std::string printable_text(std::string_view bytes) {
  std::string text = "\"";
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\r') {
      text += "\\r";
    } else if (c == '\t') {
      text += "\\t";
    } else if (byte < 32 || byte > 126) {
      append_hex_escape(text, byte);
    } else {
      text += c;
    }
  }
  return text + '"';
}

void raise_failure(int number, Cause cause) { throw Failure(number, std::move(cause)); }

}  // namespace tarnivello
