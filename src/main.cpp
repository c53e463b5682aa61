#include "generator/quote_run.hpp"

int main(int argc, char* argv[]) { return tarnivello::quote_run(argc, argv); }
