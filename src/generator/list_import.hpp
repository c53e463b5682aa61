#pragma once
// --import: QUOTES.BBS in the working directory written from a list made
// elsewhere, already in code page 437 (the top layer reads and converts
// the source). It is replaced whole, as the setup dialogue replaces
// TN.CFG: under the directory's lock, never through a link, and on every
// road out but its commit the old list stays as it was. Nothing else is
// read, drawn or asked: no TN.CFG, no banner, no report on standard
// output; a failure is its one line on standard error and status 1.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/host.hpp"
#include "services/text.hpp"

namespace tarnivello {

struct ImportedList {
  std::string source;  // the source as the operator named it ("standard input" for -)
  std::vector<Text> quotes;  // code page 437, without line ends
  // Each quote left out: where in the source (line, and column in
  // characters) and why.
  struct LeftOut {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    std::string why;
  };
  std::vector<LeftOut> left_out;
  std::size_t plain = 0;  // how many of the quotes hold plain forms (ã written a, € EUR)
};

// Tells each quote left out on standard error, writes QUOTES.BBS with CR
// LF line ends and says on standard output what it holds:
// "QUOTES.BBS: 431 quotes from fortunes, 12 with plain forms, 3 left out".
// With verbose, one
// line more on standard error: where the list went. Gives the exit
// status: 0, or 1 with nothing written (no quote to write, or a failure).
int import_list(platform::Host& host, const ImportedList& list, bool verbose = false);

}  // namespace tarnivello
