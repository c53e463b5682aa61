#include "generator/quote_run.hpp"

int main() { return tarnivello::quote_run(); }
