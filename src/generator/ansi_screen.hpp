#pragma once
// QUOTE.ANS: the coloured quote screen, written to channel 2.
namespace tarnivello {

class Program;

void write_ansi_screen(Program& program);

}  // namespace tarnivello
