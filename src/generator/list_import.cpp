#include "generator/list_import.hpp"

#include "generator/program.hpp"
#include "generator/quote_pick.hpp"
#include "services/failure.hpp"
#include "services/shown_text.hpp"

namespace tarnivello {

namespace {

constexpr int list_channel = 1;

// The list on its channel, line by line, committed; gives the host's name
// of the file written.
std::string write_list(Program& p, const std::vector<Text>& quotes) {
  p.step(import_segment, 0x0010, [&] { p.writer.open_output(quote_list_name, list_channel); });
  std::string host_path;
  if (Channel* channel = p.channels.find(list_channel)) host_path = channel->host_path;
  for (const Text& quote : quotes) {
    p.step(import_segment, 0x0018, [&] { p.writer.write_line(list_channel, quote); });
  }
  p.step(import_segment, 0x0020, [&] { p.channels.close_channel(list_channel); });
  p.trap.files_committed();
  return host_path;
}

}  // namespace

int import_list(platform::Host& host, const ImportedList& list, bool verbose) {
  platform::Terminal& terminal = host.terminal;
  const std::string head = std::string(program_name) + ": ";
  const std::string source = one_line_text(list.source);
  for (const ImportedList::LeftOut& left : list.left_out) {
    terminal.diagnostic(head + "warning: " + source + ":" + std::to_string(left.line) + ":" +
                        std::to_string(left.column) + ": " + one_line_text(left.why));
  }
  const std::string left_out =
      list.left_out.empty() ? "" : ", " + std::to_string(list.left_out.size()) + " left out";
  const std::string plain =
      list.plain == 0 ? "" : ", " + std::to_string(list.plain) + " with plain forms";
  int status = exit_failure;
  if (list.quotes.empty()) {
    terminal.diagnostic(head + source + ": no quote to import" + left_out +
                        "; QUOTES.BBS is kept as it was");
  } else {
    Program p(host);
    p.trap.report_on_standard_output(false);  // the summary is standard output's
    std::string host_path;
    try {
      host_path = write_list(p, list.quotes);
      status = p.trap.end_run();
    } catch (const RunEnded& ended) {
      status = ended.status;
    }
    if (status == exit_done) {
      terminal.write_output(std::string(quote_list_name) + ": " +
                            counted(list.quotes.size(), "quote", "quotes") + " from " + source +
                            plain + left_out + "\n");
      if (verbose) {
        terminal.diagnostic(head + counted(list.quotes.size(), "quote", "quotes") +
                            " written to " + one_line_text(host_path));
      }
    }
  }
  terminal.restore();
  return status;
}

}  // namespace tarnivello
