#include "app/import_command.hpp"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "generator/list_import.hpp"
#include "platform/posix/import_source.hpp"
#include "services/failure.hpp"
#include "services/failure_trap.hpp"

namespace tarnivello {

namespace {

// Where an import refused for its source's path is reported from: the
// first read of the run, as a refusal of its working directory is.
constexpr Location refused_location{0x1A20, 0x0068};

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
    case platform::ImportSource::Outcome::refused: {
      // As a refusal of the run's own paths: before anything is read.
      Failure refusal(FailureNumber::permission_denied, Cause{source.path, source.reason});
      terminal.diagnostic(FailureTrap::diagnostic_text(refusal, refused_location));
      break;
    }
    case platform::ImportSource::Outcome::failed: {
      // Whom the run acted as decides what it may read.
      const std::string acting_as = host.files.acting_as();
      const bool about_permission = source.reason == std::strerror(EACCES) ||
                                    source.reason == std::strerror(EPERM);
      terminal.diagnostic(std::string(program_name) + ": cannot read " +
                          (standard_input ? "standard input" : printable_text(request.source)) +
                          ": " + one_line_text(source.reason) +
                          (about_permission && !acting_as.empty()
                               ? " (" + one_line_text(acting_as) + ")"
                               : std::string()));
      break;
    }
  }
  terminal.restore();
  return status;
}

}  // namespace tarnivello
