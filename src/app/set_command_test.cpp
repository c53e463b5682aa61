#include "app/set_command.hpp"

#include <gtest/gtest.h>

#include <string>

#include "services/failure.hpp"

namespace tarnivello {
namespace {

// The text in code page 437, or "refused: <reason>".
std::string converted(const std::string& utf8) {
  try {
    return code_page_text(utf8);
  } catch (const Failure& failure) {
    return "refused: " + failure.cause().reason;
  }
}

TEST(SetCommand, TypedTextIsWrittenAsTheImportWritesIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"Hello caller", "Hello caller"},
      {"Caf\xC3\xA9 f\xC3\xBCr G\xC3\xA4ste", "Caf\x82 f\x81r G\x84ste"},
      {"\xC2\xBD price \xE2\x96\x91", "\xAB price \xB0"},
      // Punctuation the code page lacks, the plain way.
      {"\xE2\x80\x9CQuoted\xE2\x80\x9D \xE2\x80\x94 so\xE2\x80\xA6", "\"Quoted\" - so..."},
      // Blanks at the ends go, as reading would drop them; a tab is a blank.
      {"  Around\t ", "Around"},
      {"a\tb", "a b"},
      {"", ""},
      {"   ", ""},
      // Control bytes are left for the edit, which refuses them by name.
      {"a\x1a" "b", "a\x1a" "b"},
      {"a\nb", "a\nb"},
      {"a\x1b[2J\xE2\x82\xAC", "a\x1b[2J\xE2\x82\xAC"},
      // A character the code page lacks in its plain form, as an import writes it.
      {"Euro \xE2\x82\xAC, S\xC3\xA3o Paulo", "Euro EUR, Sao Paulo"},
      {"Snow \xE2\x98\x83", "refused: U+2603 (\xE2\x98\x83) has no code page 437 form (character 6)"},
      {"Bad \xFF byte", "refused: invalid UTF-8 (byte 0xFF) (character 5)"},
      {"\xC2\xA7 5", "refused: U+00A7 (\xC2\xA7) is in code page 437 only as the picture of "
                     "control byte 21 (character 1)"},
  };
  for (const auto& [typed, expected] : cases) {
    SCOPED_TRACE(typed);
    EXPECT_EQ(converted(typed), expected);
  }
}

}  // namespace
}  // namespace tarnivello
