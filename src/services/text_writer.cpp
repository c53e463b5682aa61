#include "services/text_writer.hpp"

#include "services/failure.hpp"

namespace tarnivello {

// STUB
void TextWriter::open_output(const Text&, int) { raise_failure(76); }
void TextWriter::write_text(int, const Text&) { raise_failure(52); }
void TextWriter::write_line(int, const Text&) { raise_failure(52); }

Text text_from_byte(int code) {
  if (code < 0 || code > 255) raise_failure(5);
  return Text(1, static_cast<char>(code));
}

Text join_text(const Text& first, const Text& second) {
  if (first.size() + second.size() > longest_text) raise_failure(5);
  return first + second;
}

}  // namespace tarnivello
