#include "app/import_command.hpp"

#include <string>
#include <utility>

#include "generator/list_import.hpp"
#include "platform/posix/import_source.hpp"
#include "services/failure.hpp"
#include "services/failure_trap.hpp"

namespace tarnivello {

namespace {

platform::ListForm list_form(ImportForm form) {
  switch (form) {
    case ImportForm::lines:
      return platform::ListForm::lines;
    case ImportForm::fortune:
      return platform::ListForm::fortune;
    case ImportForm::found:
      break;
  }
  return platform::ListForm::found;
}

}  // namespace

int run_import(platform::Host& host, const ImportRequest& request, bool verbose) {
  const bool standard_input = request.source == "-";
  platform::ImportSource source =
      platform::read_import_source(request.source, list_form(request.form),
                                   request.exact ? platform::Characters::exact
                                                 : platform::Characters::plain_forms);
  platform::Terminal& terminal = host.terminal;
  int status = exit_failure;
  switch (source.outcome) {
    case platform::ImportSource::Outcome::read: {
      ImportedList list{standard_input ? "standard input" : request.source,
                        std::move(source.list.quotes), {}, source.list.plain};
      for (platform::LeftOut& left : source.list.left_out) {
        list.left_out.push_back({left.line, left.column, std::move(left.why)});
      }
      return import_list(host, list, verbose);
    }
    case platform::ImportSource::Outcome::interrupted:
      terminal.diagnostic(FailureTrap::signal_text(terminal.pending_signal()));
      status = exit_signal_base + terminal.pending_signal();
      break;
    case platform::ImportSource::Outcome::failed:
      terminal.diagnostic(std::string(program_name) + ": cannot read " +
                          (standard_input ? "standard input" : printable_text(request.source)) +
                          ": " + one_line_text(source.reason));
      break;
  }
  terminal.restore();
  return status;
}

}  // namespace tarnivello
