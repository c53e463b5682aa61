#pragma once
// The first-run dialogue: asks for the output directory and the saying,
// writes TN.CFG with the default colours and runs the failed step again.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/program.hpp"

namespace tarnivello {

// The two reserved lines written at the top of TN.CFG. Each reads back as
// one field: line 1 as a text, line 2 as a number.
inline constexpr char reserved_line_1[] = "Tarnivello settings";
inline constexpr char reserved_line_2[] = "1.5";
// The colour slots 1 to 9 of a new TN.CFG, as its lines 5 to 13 hold them.
inline constexpr const char* default_colour_lines[] = {"1",  "10", "12", "15", "2",
                                                       "13", "15", "12", "11"};
// The saying the question gives as its example.
inline constexpr char example_saying[] = "Here is your quote of the day :";

// Why no line of TN.CFG can carry the answer, or nothing when one can:
// a byte 26 ends the file's data, a leading double quote makes the value
// run to the next one, and an answer holding both a comma and a double
// quote can be neither quoted nor left bare. `what` names the text in
// the reason ("an answer cannot ...").
std::optional<std::string> answer_fault(const Text& answer, std::string_view what = "an answer");
// The line of TN.CFG for an answer that answer_fault takes: the answer as
// typed, or, when it holds a comma, between double quotes (without the
// leading blanks and tabs and trailing blanks that reading would drop).
Text settings_line_of(const Text& answer);

// The rows drawn before the questions when they follow a failure other
// than the first run's missing TN.CFG: the failure and its cause, broken
// at blanks into rows of at most 79 bytes; past three rows the third is
// cut with "...".
std::vector<Text> drawn_cause(const Failure& failure);
inline constexpr char untouched_by_break[] =
    "Answering rewrites TN.CFG with the default colours; Ctrl-C leaves it as it is.";

void run_setup_dialogue(Program& program);

}  // namespace tarnivello
