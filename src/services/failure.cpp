#include "services/failure.hpp"

#include <utility>

namespace tarnivello {

namespace {

struct FailureText {
  FailureNumber number;
  const char* message;
};

using enum FailureNumber;
// Searched from the top by number, so the order is free. A number missing here can still be raised
// but reads "Unprintable error".
constexpr FailureText failure_texts[] = {
    {illegal_function_call, "Illegal function call"},
    {overflow, "Overflow"},
    {out_of_memory, "Out of memory"},
    {type_mismatch, "Type mismatch"},
    {out_of_string_space, "Out of string space"},
    {string_formula_too_complex, "String formula too complex"},
    {device_timeout, "Device timeout"},
    {device_fault, "Device fault"},
    {out_of_paper, "Out of paper"},
    {bad_file_name_or_number, "Bad file name or number"},
    {file_not_found, "File not found"},
    {bad_file_mode, "Bad file mode"},
    {file_already_open, "File already open"},
    {device_io_error, "Device I/O error"},
    {disk_full, "Disk full"},
    {input_past_end_of_file, "Input past end of file"},
    {bad_file_name, "Bad file name"},
    {too_many_files, "Too many files"},
    {device_unavailable, "Device unavailable"},
    {permission_denied, "Permission denied"},
    {disk_not_ready, "Disk not ready"},
    {disk_media_error, "Disk-media error"},
    {path_file_access_error, "Path/File access error"},
    {path_not_found, "Path not found"},
};

}  // namespace

// Returns a pointer to a string literal, so it allocates nothing and the result stays valid for
// the whole run.
const char* failure_message(int number) noexcept {
  for (const auto& text : failure_texts) {
    if (static_cast<int>(text.number) == number) return text.message;
  }
  return "Unprintable error";
}

const char* Failure::what() const noexcept { return failure_message(number_); }

std::string cause_text(const Cause& cause) {
  std::string text;
  if (!cause.path.empty()) text += ": " + one_line_text(cause.path);
  if (!cause.reason.empty()) text += ": " + one_line_text(cause.reason);
  return text;
}

std::string failure_text(const Failure& failure) {
  return failure_message(failure.number()) + cause_text(failure.cause());
}

void raise_failure(FailureNumber number, Cause cause) { throw Failure(number, std::move(cause)); }

// Builds the new failure from the old one's number, so it can be called while the old one is still
// being handled.
void raise_with_cause(const Failure& failure, Cause cause) {
  throw Failure(failure, std::move(cause));
}

// Returns the failure instead of throwing it, so that allocate() can throw it and
// FailureTrap::step() can keep it for its own handling.
Failure out_of_memory_failure(Storage storage) {
  return storage == Storage::channel_record
             ? Failure(FailureNumber::out_of_memory, {"", "out of memory"})
             : Failure(FailureNumber::out_of_string_space, {"", "out of memory"});
}

}  // namespace tarnivello
