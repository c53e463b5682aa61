#pragma once
// --import: QUOTES.BBS in the working directory written from lists made
// elsewhere, already in code page 437 (the top layer reads and converts
// each source, quote by quote). It is replaced whole, as the setup dialogue
// replaces TN.CFG: under the directory's lock, never through a link, and on
// every road out but its commit the old list stays as it was. Nothing else
// is read, drawn or asked: no TN.CFG, no banner, no report on standard
// output; a failure is its one line on standard error and status 1.
//
// Standard error gets at most ten warnings of each reason a quote is left
// out for, each naming its source, line and column, then one line a
// reason with how many more; standard output one summary:
// "QUOTES.BBS: 431 quotes from fortunes (12 wrapped); 3 left out: 3 as too
// tall for the screen".
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "generator/program.hpp"
#include "platform/host/host.hpp"

namespace tarnivello {

enum class LeftOutReason {
  not_text,         // invalid in its encoding, or bytes that no text holds
  control,          // a control character
  no_form,          // a character without a code page 437 form
  control_picture,  // a character code page 437 holds only as a control byte's picture
  too_long,         // longer than a run reads as one line
  too_tall,         // more rows than the screen leaves for a quote
  count
};
inline constexpr std::size_t left_out_reasons = static_cast<std::size_t>(LeftOutReason::count);

// One source's part of the import, as its reader tells it.
struct SourceTally {
  std::uint64_t written = 0;
  std::uint64_t wrapped = 0;      // of those written, quotes with a row wrapped
  std::uint64_t plain_forms = 0;  // of those written, quotes with plain forms
  std::array<std::uint64_t, left_out_reasons> left_out{};
  struct LeftOut {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    std::string why;
    LeftOutReason reason = LeftOutReason::no_form;
  };
  // The first of each reason (ten are told), in the order of the source.
  std::vector<LeftOut> listed;
};

// The warnings told of each reason; the rest are counted.
inline constexpr std::uint64_t warnings_per_reason = 10;

class ListImport {
 public:
  ListImport(platform::Host& host, bool verbose);

  // Opens QUOTES.BBS to be written; false when that fails (told already:
  // finish gives the status).
  bool begin();
  // One quote more, in code page 437 without its line end. After a
  // failure to write, what follows is passed over.
  void write(std::string_view quote);
  // A source read whole: its warnings told, its counts kept. `source` is
  // as the operator named it ("standard input" for -).
  void add(const std::string& source, const SourceTally& tally);
  // The list committed and the summary told, or (no quote at all) the old
  // list kept with the cause told. Gives the exit status: 0, or 1.
  int finish();
  // Nothing written, the old list kept: this cause about the source on
  // standard error ("… are not text …"), and status 1.
  int refuse(const std::string& source, const std::string& cause);
  // A read that failed or was broken off: the list dropped, the terminal
  // restored, the status given back.
  int end(int status);

 private:
  void flush();

  platform::Host& host_;
  Program program_;
  const bool verbose_;
  int status_ = exit_done;  // exit_done until a failure
  bool open_ = false;
  std::string host_path_;
  std::string pending_;  // lines not yet handed to the writer
  std::vector<std::string> sources_;
  SourceTally total_;
};

}  // namespace tarnivello
