/*
 * Collects converted quotes into blocks, hands each block to a text channel, and in the end
 * commits the channel or drops it. A caller opens with begin, calls write for the quotes and add
 * for a finished source, then leaves through finish, refuse or end. Two members steer this: open_
 * says whether there is still a list to write or drop, and status_ keeps the status of a failure.
 * A failing step throws RunEnded, which is caught here and turned into those members, so callers
 * see return values.
 */
#include "generator/list_import.hpp"

#include "generator/quote_pick.hpp"
#include "services/failure.hpp"
#include "services/shown_text.hpp"

namespace tarnivello {

namespace {

constexpr int list_channel = 1;
// Lines are handed to the writer this many bytes at a time.
constexpr std::size_t handed_at_once = std::size_t{1} << 18;

// How the summary and the counted warnings name a reason.
const char* reason_text(LeftOutReason reason) {
  switch (reason) {
    case LeftOutReason::not_text: return "as not text";
    case LeftOutReason::control: return "for a control character";
    case LeftOutReason::no_form: return "for a character without a code page 437 form";
    case LeftOutReason::control_picture: return "for a character only a control byte shows";
    case LeftOutReason::too_long: return "as too long for a line";
    case LeftOutReason::too_tall: return "as too tall for the screen";
    case LeftOutReason::count: break;
  }
  return "";
}

std::string head() { return std::string(program_name) + ": "; }

}  // namespace

ListImport::ListImport(platform::Host& host, bool verbose)
    : host_(host), program_(host), verbose_(verbose) {
  program_.trap.report_on_standard_output(false);  // the summary is standard output's
}

bool ListImport::begin() {
  try {
    program_.step(import_segment, 0x0010,
                  [&] { program_.writer.open_output(quote_list_name, list_channel); });
    // The path is copied while the channel is open: finish closes the channel before the verbose
    // line needs it.
    if (Channel* channel = program_.channels.find(list_channel)) host_path_ = channel->host_path;
    open_ = true;
  } catch (const RunEnded& ended) {
    status_ = ended.status;
  }
  return open_;
}

void ListImport::write(std::string_view quote) {
  if (!open_) return;
  pending_ += quote;
  pending_ += "\r\n";
  // With 2^18 = 262144 bytes as the bound, quotes of 21 bytes take 23 each with their CR LF, so
  // the 11398th brings 262154 and sends the block.
  if (pending_.size() >= handed_at_once) flush();
}

void ListImport::flush() {
  if (!open_ || pending_.empty()) return;
  try {
    program_.step(import_segment, 0x0018,
                  [&] { program_.writer.write_lines(list_channel, pending_); });
  } catch (const RunEnded& ended) {
    status_ = ended.status;
    open_ = false;
  }
  pending_.clear();
}

void ListImport::add(const std::string& source, const SourceTally& tally) {
  const std::string name = one_line_text(source);
  sources_.push_back(name);
  for (const SourceTally::LeftOut& left : tally.listed) {
    auto reason = static_cast<std::size_t>(left.reason);
    // The count is raised even when the warning is passed over. With 7 counted before, a source
    // listing 6 tells its first three (at 7, 8 and 9) and only counts the others, giving 13.
    if (total_.left_out[reason]++ >= warnings_per_reason) continue;
    host_.terminal.diagnostic(head() + "warning: " + name + ":" + std::to_string(left.line) +
                              ":" + std::to_string(left.column) + ": " + one_line_text(left.why));
  }
  // Those told above are counted already.
  for (std::size_t reason = 0; reason < left_out_reasons; ++reason) {
    std::uint64_t listed = 0;
    for (const SourceTally::LeftOut& left : tally.listed) {
      if (static_cast<std::size_t>(left.reason) == reason) ++listed;
    }
    // The subtraction is unsigned, so a tally must count at least as many as it lists: 12 left out
    // with 10 listed adds 2 here, after the 10 above.
    total_.left_out[reason] += tally.left_out[reason] - listed;
  }
  total_.written += tally.written;
  total_.wrapped += tally.wrapped;
  total_.plain_forms += tally.plain_forms;
}

int ListImport::finish() {
  // The last lines, short of a full block, are written first, as a failure here must be known
  // before the status is tested.
  flush();
  platform::Terminal& terminal = host_.terminal;
  for (std::size_t reason = 0; reason < left_out_reasons; ++reason) {
    // A total of exactly ten gets no line; 13 gives "3 more left out".
    if (total_.left_out[reason] <= warnings_per_reason) continue;
    terminal.diagnostic(head() + "warning: " +
                        std::to_string(total_.left_out[reason] - warnings_per_reason) +
                        " more left out " + reason_text(static_cast<LeftOutReason>(reason)));
  }
  std::uint64_t left_out = 0;
  std::string reasons;
  for (std::size_t reason = 0; reason < left_out_reasons; ++reason) {
    if (total_.left_out[reason] == 0) continue;
    left_out += total_.left_out[reason];
    reasons += (reasons.empty() ? ": " : ", ") + std::to_string(total_.left_out[reason]) + " " +
               reason_text(static_cast<LeftOutReason>(reason));
  }
  const std::string from =
      sources_.size() == 1 ? sources_.front() : std::to_string(sources_.size()) + " sources";
  // A failure skips this branch, so an import that could not open the list is not also told to
  // have no quotes.
  if (status_ == exit_done && total_.written == 0) {
    terminal.diagnostic(head() + from + ": no quote to import" +
                        (left_out > 0 ? ", " + std::to_string(left_out) + " left out" : "") +
                        "; QUOTES.BBS is kept as it was");
    return end(exit_failure);
  }
  if (status_ == exit_done) {
    try {
      program_.step(import_segment, 0x0020, [&] { program_.channels.close_channel(list_channel); });
      program_.trap.files_committed();
      status_ = program_.trap.end_run();
    } catch (const RunEnded& ended) {
      status_ = ended.status;
    }
    // Set whether or not the close succeeded, so that end does not call drop_all on a list already
    // dealt with.
    open_ = false;
  }
  if (status_ == exit_done) {
    std::string of_them;
    if (total_.wrapped > 0) of_them += std::to_string(total_.wrapped) + " wrapped";
    if (total_.plain_forms > 0) {
      of_them += (of_them.empty() ? "" : ", ") + std::to_string(total_.plain_forms) +
                 " with plain forms";
    }
    terminal.write_output(std::string(quote_list_name) + ": " +
                          counted(total_.written, "quote", "quotes") + " from " + from +
                          (of_them.empty() ? "" : " (" + of_them + ")") +
                          (left_out > 0 ? "; " + std::to_string(left_out) + " left out" + reasons
                                        : "") +
                          "\n");
    if (verbose_) {
      terminal.diagnostic(head() + counted(total_.written, "quote", "quotes") + " written to " +
                          one_line_text(host_path_));
    }
  }
  return end(status_);
}

int ListImport::refuse(const std::string& source, const std::string& cause) {
  host_.terminal.diagnostic(head() + one_line_text(source) + ": " + one_line_text(cause) +
                            "; QUOTES.BBS is kept as it was");
  return end(exit_failure);
}

int ListImport::end(int status) {
  if (open_) {
    try {
      // This call is not made through a step, so its failure arrives as Failure and not as
      // RunEnded.
      program_.writer.drop_all();
    } catch (const Failure&) {
      // Dropped all the same: the old list is what the name holds.
    }
    open_ = false;
  }
  host_.terminal.restore();
  return status;
}

}  // namespace tarnivello
