/*
 * Changes a LineText in place and finds word starts in it. The edits note the old length before
 * touching the text, since the returned TextChange needs it and the line no longer shows it. The
 * word searches only read.
 */
#include "services/line_text.hpp"

#include <algorithm>

namespace tarnivello {

namespace {

bool is_word_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::optional<TextChange> place(LineText& line, const Text& bytes) {
  const std::size_t old_length = line.text.size();
  // Overwriting grows the text only past its end: 4 bytes at position 3 of 5 give max(5, 7) = 7.
  const std::size_t new_length = line.insert ? old_length + bytes.size()
                                             : std::max(old_length, line.position + bytes.size());
  if (new_length > longest_entry) return std::nullopt;
  if (line.insert) {
    line.text.insert(line.position, bytes);
  } else {
    // Only the bytes still under the new ones go, here 5 - 3 = 2; position must not exceed
    // old_length, or this subtraction wraps.
    line.text.replace(line.position, std::min(bytes.size(), old_length - line.position), bytes);
  }
  TextChange change{line.position, old_length};
  line.position += bytes.size();
  return change;
}

std::optional<TextChange> erase(LineText& line, std::size_t from, std::size_t count) {
  if (from >= line.text.size() || count == 0) return std::nullopt;
  const std::size_t old_length = line.text.size();
  // A count past the end is cut to it; position stays, so the caller adjusts it.
  line.text.erase(from, count);
  return TextChange{from, old_length};
}

std::size_t word_start_before(const LineText& line) {
  const Text& text = line.text;
  for (std::size_t index = line.position; index > 0; --index) {
    std::size_t start = index - 1;
    if (is_word_byte(text[start]) && (start == 0 || !is_word_byte(text[start - 1]))) {
      return start;
    }
  }
  return 0;
}

std::size_t word_start_after(const LineText& line) {
  const Text& text = line.text;
  // Starting one past the position skips the current word start and keeps index - 1 valid.
  for (std::size_t index = line.position + 1; index < text.size(); ++index) {
    if (is_word_byte(text[index]) && !is_word_byte(text[index - 1])) return index;
  }
  return text.size();
}

}  // namespace tarnivello
