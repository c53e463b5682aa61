#include "services/text_reader.hpp"

#include "services/failure.hpp"

namespace tarnivello {

// STUB
void TextReader::open_input(const Text&, int) { raise_failure(53); }
Text TextReader::read_text_field(int) { raise_failure(62); }
float TextReader::read_number_field(int) { raise_failure(62); }
Text TextReader::read_line(int) { raise_failure(62); }
void TextReader::read_line_into(int, Text&) { raise_failure(62); }
int TextReader::end_of_file(int) { raise_failure(52); }

}  // namespace tarnivello
