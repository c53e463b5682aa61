#pragma once
// The top of the program: what main calls. It reads the command line,
// builds the real host (this machine's terminal, file system and clock)
// and hands it to the run (run_program, generator/program_run.hpp);
// nothing below this unit sees the POSIX code.
namespace tarnivello {

// The program given its command line (argv[0] is the program's name);
// gives the exit status.
int quote_run(int argc, const char* const argv[]);

}  // namespace tarnivello
