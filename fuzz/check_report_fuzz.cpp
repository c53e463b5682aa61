// --check on any TN.CFG and QUOTES.BBS, a directory of any name beside
// them: the report for standard output is lines of well-formed UTF-8
// without a control code (whatever the saying, the directory or the list
// holds), and its last line counts its findings.
#include <string>

#include "testing/control_codes.hpp"
#include "testing/fuzz_bytes.hpp"
#include "generator/settings_check.hpp"
#include "platform/host/fakes/memory_file_system.hpp"

using namespace tarnivello;
using tarnivello::fuzz::expect;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBytes input(data, size);
  platform::MemoryFileSystem files;
  files.set_current_directory("/BBS");
  std::string directory = input.bytes(input.byte() % 16);
  std::string settings = input.bytes(input.byte());
  std::string list = input.rest();
  if (directory.find_first_not_of('/') != std::string::npos) {
    files.add_directory("/" + directory);
  }
  files.add_file("/BBS/TN.CFG", settings);
  files.add_file("/BBS/QUOTES.BBS", list);

  CheckReport report = check_report(files);
  expect(!testing::first_control_code(report.text, testing::LineEnds::lf),
         "the report holds no control code");
  expect(report.text.ends_with("\n"), "the report is whole lines");
  std::string last = report.text.substr(report.text.rfind('\n', report.text.size() - 2) + 1);
  std::string count = report.findings == 0   ? "Nothing found.\n"
                      : report.findings == 1 ? "1 finding.\n"
                                             : std::to_string(report.findings) + " findings.\n";
  expect(last == count, "the last line counts the findings");
  return 0;
}
