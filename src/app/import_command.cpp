/*
 * Carries out an import request and gives its exit status. run_import makes one set of conversion
 * options from the request, begins a ListImport and reads the sources in the order given, their
 * quotes and tallies going into that one import. The helpers translate the platform's enums and
 * records into the generator's. A source that cannot be used ends the run there and leaves the
 * later ones unread.
 */
#include "app/import_command.hpp"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "generator/list_import.hpp"
#include "platform/posix/import_source.hpp"
#include "services/failure.hpp"
#include "services/failure_trap.hpp"
#include "services/shown_text.hpp"

namespace tarnivello {

namespace {

// Where an import refused for its source's path is reported from: the
// first read of the run, as a refusal of its working directory is.
constexpr Location refused_location{0x1A20, 0x0068};

platform::ListOptions list_options(const ImportRequest& request) {
  platform::ListOptions options;
  switch (request.form) {
    case ImportForm::lines:
      options.form = platform::ListForm::lines;
      break;
    case ImportForm::fortune:
      options.form = platform::ListForm::fortune;
      break;
    case ImportForm::found:
      options.form = platform::ListForm::found;
      break;
  }
  options.rows =
      request.rows == ImportRows::joined ? platform::ListRows::joined : platform::ListRows::kept;
  options.encoding = request.encoding;
  options.characters =
      request.exact ? platform::Characters::exact : platform::Characters::plain_forms;
  options.listed_per_kind = warnings_per_reason;
  return options;
}

// count leaves the switch together with too_tall, so a value without a return of its own comes out
// as too_tall.
LeftOutReason reason_of(platform::LeftOutKind kind) {
  switch (kind) {
    case platform::LeftOutKind::not_text: return LeftOutReason::not_text;
    case platform::LeftOutKind::control: return LeftOutReason::control;
    case platform::LeftOutKind::no_form: return LeftOutReason::no_form;
    case platform::LeftOutKind::control_picture: return LeftOutReason::control_picture;
    case platform::LeftOutKind::too_long: return LeftOutReason::too_long;
    case platform::LeftOutKind::too_tall:
    case platform::LeftOutKind::count: break;
  }
  return LeftOutReason::too_tall;
}

// Changes the list it is given: the reason texts are moved out, so list.left_out must not be read
// for them afterwards.
SourceTally tally_of(platform::ConvertedList& list) {
  SourceTally tally;
  tally.written = list.written;
  tally.wrapped = list.wrapped;
  tally.plain_forms = list.plain;
  // Counts are filed under the reason, not under the kind's own index, so the two enums need not
  // share an order; += keeps both counts should two kinds give one reason.
  for (std::size_t kind = 0; kind < platform::left_out_kinds; ++kind) {
    tally.left_out[static_cast<std::size_t>(reason_of(static_cast<platform::LeftOutKind>(kind)))] +=
        list.left_out_count[kind];
  }
  for (platform::LeftOut& left : list.left_out) {
    tally.listed.push_back({left.line, left.column, std::move(left.why), reason_of(left.kind)});
  }
  return tally;
}

// "N of M quotes are not text in UTF-8"
std::string not_text_cause(const platform::ImportSource& source) {
  const platform::ConvertedList& list = source.list;
  std::uint64_t not_text =
      list.left_out_count[static_cast<std::size_t>(platform::LeftOutKind::not_text)];
  // The verb follows the first number, the noun the second: "1 of 12 quotes is not text in UTF-8".
  return std::to_string(not_text) + " of " + counted(list.quotes_read(), "quote", "quotes") +
         (not_text == 1 ? " is" : " are") + " not text in " +
         (source.encoding.empty() ? std::string("UTF-8") : source.encoding) + "; " +
         source.not_text;
}

}  // namespace

int run_import(platform::Host& host, const ImportRequest& request, bool verbose) {
  platform::Terminal& terminal = host.terminal;
  // Checked before the import begins, so an unknown encoding is a usage error with no source read.
  // This return passes by the import's finish and end, so it restores the terminal itself.
  if (!request.encoding.empty() && !platform::encoding_known(request.encoding)) {
    terminal.diagnostic(refusal_text("--import-encoding: " + printable_text(request.encoding) +
                                     " is no encoding iconv knows (iconv -l lists them)"));
    terminal.restore();
    return exit_usage;
  }
  const platform::ListOptions options = list_options(request);
  ListImport import(host, verbose);
  if (!import.begin()) return import.finish();
  for (const std::string& name : request.sources) {
    const bool standard_input = name == "-";
    // Quotes go to import.write from within this call, before the outcome is looked at, so some
    // may be written already when a source fails. The ways out below therefore go through refuse,
    // end or finish.
    platform::ImportSource source = platform::read_import_source(
        name, options, [&](std::string_view quote) { import.write(quote); });
    switch (source.outcome) {
      case platform::ImportSource::Outcome::read:
        if (!source.not_text.empty()) {
          return import.refuse(standard_input ? "standard input" : name, not_text_cause(source));
        }
        import.add(standard_input ? "standard input" : name, tally_of(source.list));
        break;
      case platform::ImportSource::Outcome::interrupted:
        terminal.diagnostic(FailureTrap::signal_text(terminal.pending_signal()));
        // Signal 15, for example, gives status 143.
        return import.end(exit_signal_base + terminal.pending_signal());
      case platform::ImportSource::Outcome::refused: {
        // As a refusal of the run's own paths.
        Failure refusal(FailureNumber::permission_denied, Cause{source.path, source.reason});
        terminal.diagnostic(FailureTrap::diagnostic_text(refusal, refused_location));
        return import.end(exit_failure);
      }
      case platform::ImportSource::Outcome::failed: {
        // Whom the run acted as decides what it may read.
        const std::string acting_as = host.files.acting_as();
        // The reason arrives as text, not as an error number, so it is compared with the system's
        // own wording; with anything added to it, the note on whom the run acted as would be left
        // out.
        const bool about_permission = source.reason == std::strerror(EACCES) ||
                                      source.reason == std::strerror(EPERM);
        terminal.diagnostic(std::string(program_name) + ": cannot read " +
                            (standard_input ? "standard input" : printable_text(name)) + ": " +
                            one_line_text(source.reason) +
                            (about_permission && !acting_as.empty()
                                 ? " (" + one_line_text(acting_as) + ")"
                                 : std::string()));
        return import.end(exit_failure);
      }
    }
  }
  return import.finish();
}

}  // namespace tarnivello
