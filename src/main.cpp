/*
 * Hands the command line to quote_run, whose result becomes the exit status.
 */
#include "app/entry.hpp"

int main(int argc, char* argv[]) { return tarnivello::quote_run(argc, argv); }
