#pragma once
// QUOTE.ASC: the plain quote screen, written to channel 3.
namespace tarnivello {

class Program;

void write_plain_screen(Program& program);

}  // namespace tarnivello
