// Name completion over arbitrary names: every name either completes to a
// path that keeps the DOS rules (drive and colon, upper case, at most 129
// characters, 8.3 components, none of the refused characters) or fails
// with 64, or with 68 for a drive that is not there.
#include <array>
#include <cstring>

#include "testing/fuzz_bytes.hpp"
#include "platform/host/fakes/memory_file_system.hpp"
#include "services/failure.hpp"
#include "services/name_completion.hpp"

using namespace tarnivello;
using tarnivello::fuzz::expect;

namespace {

// Completes arbitrary names against an in-memory file system and checks the resulting DOS path or
// the failure number. The first input byte picks one of these current directories and the rest is
// the name. A path is checked whole for length, drive and characters, then cut at its separators
// and checked by component. The typed name goes along with it, because the expected drive and the
// wildcard rule depend on what was typed.
constexpr std::array<const char*, 4> current_directories{"/", "/BBS", "/home/sysop/bbs",
                                                         "/SBBS/TXTFILES"};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
bool separator(char c) { return c == '\\' || c == '/'; }

void expect_component(const std::string& component, bool last) {
  expect(component != "." && component != "..", "no . or .. component is left");
  std::size_t point = component.find('.');
  if (point == std::string::npos) {
    expect(component.size() <= 8, "a name part holds at most 8 characters");
  } else {
    expect(component.find('.', point + 1) == std::string::npos, "a component has one point");
    expect(point <= 8, "a name part holds at most 8 characters");
    // "QUOTE.ANS" has its point at 5, so 9 - 5 - 1 = 3 characters follow it.
    expect(component.size() - point - 1 <= 4, "an extension holds at most 4 characters");
  }
  if (last)
    expect(component.find_first_of("*?") == std::string::npos, "no wildcard in the file name");
}

// Whether the name as typed ends in a "." or ".." component, which takes
// the component before it out of the way of the file-name rules.
bool ends_in_points(const std::string& name) {
  std::size_t last = name.find_last_of("\\/:");
  // For "A:.." the colon is the last separator and ".." is left; a name ending in a separator
  // leaves an empty component, which gives false.
  std::string component = last == std::string::npos ? name : name.substr(last + 1);
  return component == "." || component == "..";
}

void expect_completed(const std::string& name, const std::string& path) {
  bool drive_named = name.size() >= 2 && name[1] == ':';
  char drive = drive_named ? upper(name[0]) : 'C';
  expect(path.size() >= 3 && path.size() <= longest_completed_path,
         "a completed path holds 3 to 129 characters");
  expect(path[0] == drive && path[1] == ':', "a completed path starts with its drive");
  expect(separator(path[2]), "a completed path starts at the root");
  // For a name of just "A:", name[2] is the string's terminating null, which may be read and is no
  // separator.
  if (drive != 'C') expect(drive_named && separator(name[2]), "only C: has a directory");
  // Starts at 2 to pass over the drive's colon, since a colon is refused anywhere else.
  for (std::size_t i = 2; i < path.size(); ++i) {
    // Unsigned, so that bytes from 128 up do not turn negative and fail the test against 32.
    auto c = static_cast<unsigned char>(path[i]);
    expect(!(c >= 'a' && c <= 'z'), "a completed path is upper case");
    expect(c >= 32 && std::strchr("\"+,:;<=>[]|", c) == nullptr,
           "a completed path holds no refused character");
  }
  std::size_t start = 3;
  // The <= lets an empty last component be checked too: "C:\" has size 3, so one pass runs with
  // start at 3.
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !separator(path[end])) ++end;
    expect_component(path.substr(start, end - start), end == path.size() && !ends_in_points(name));
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBytes input(data, size);
  const char* current = current_directories[input.byte() % current_directories.size()];
  std::string name = input.rest();
  if (name.empty() || !device_name(name).empty()) return 0;

  platform::MemoryFileSystem files;
  if (std::strcmp(current, "/") != 0) files.add_directory(current);
  files.set_current_directory(current);
  try {
    CompletedName completed = complete_name(name, files);
    expect_completed(name, completed.completed_path);
  } catch (const Failure& f) {
    expect(f.number() == 64 || f.number() == 68, "a name fails only with 64 or 68");
    // A drive typed as "c:" counts as C: here, so 68 is wrong for it as well.
    if (f.number() == 68)
      expect(name.size() >= 2 && name[1] == ':' && upper(name[0]) != 'C',
             "68 only for a drive other than C:");
  }
  return 0;
}
