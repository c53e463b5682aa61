#pragma once
// The line being typed: its bytes, the editing position and the insert
// mode, and the edits on them. Nothing here draws; an edit that changes
// the bytes tells which part changed, so the echo can draw that part.
#include <cstddef>
#include <optional>

#include "services/text.hpp"

namespace tarnivello {

inline constexpr std::size_t longest_entry = 255;

struct LineText {
  Text text;
  std::size_t position = 0;  // 0 to text.size()
  bool insert = false;
};

// The bytes from an index to the end changed; the text was old_length long.
struct TextChange {
  std::size_t from = 0;
  std::size_t old_length = 0;
};

// Puts bytes at the position as typing does, inserting or overwriting, and
// moves past them. Refused whole (nothing: the line stays as it was) when
// the text would grow past longest_entry.
std::optional<TextChange> place(LineText& line, const Text& bytes);

// Deletes up to count bytes from an index; nothing when none is there.
std::optional<TextChange> erase(LineText& line, std::size_t from, std::size_t count);

// Where the word before and the word after the position begin; a word is a
// run of letters and digits. 0 and the text's end when there is none.
std::size_t word_start_before(const LineText& line);
std::size_t word_start_after(const LineText& line);

}  // namespace tarnivello
