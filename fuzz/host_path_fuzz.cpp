// Names mapped onto a real directory tree: every name either fails as
// name completion says, or resolves to a host path that keeps each typed
// component, matched without regard to letter case where the exact
// spelling is not there. Nothing is opened or created.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "testing/fuzz_bytes.hpp"
#include "platform/posix/posix_file_system.hpp"
#include "services/failure.hpp"
#include "services/name_completion.hpp"

using namespace tarnivello;
using tarnivello::fuzz::expect;

namespace {

// Builds one small directory tree per process and checks how names resolve against it.
// LLVMFuzzerInitialize makes the tree and enters it; each input is then completed, resolved to a
// host path and compared component by component. The two tables drive both creation and removal,
// so a parent directory must stand before its children and the directory of each file must be
// listed.
const char* const directories[] = {"Sbbs", "Sbbs/TxtFiles", "sbbs2", "Long Directory Name", "a.b"};
const char* const plain_files[] = {"QUOTES.BBS", "tn.cfg", "Sbbs/TxtFiles/Quote.Ans"};
std::string scratch;

// Files go first and directories in reverse order, because rmdir takes only empty directories:
// Sbbs/TxtFiles has to go before Sbbs.
void remove_tree() {
  for (const char* file : plain_files) unlink((scratch + "/" + file).c_str());
  for (auto it = std::rbegin(directories); it != std::rend(directories); ++it) {
    rmdir((scratch + "/" + *it).c_str());
  }
  rmdir(scratch.c_str());
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool same_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

std::vector<std::string> split(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  // The added slash closes the last part, and empty parts are dropped, so "/a//b" gives "a" and
  // "b", and "/" gives nothing.
  for (char c : path + "/") {
    if (c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  return parts;
}

}  // namespace

// A small tree of mixed-case names in a scratch directory, which becomes
// the current directory.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/tn-host-path-XXXXXX";
  const char* root = mkdtemp(pattern);
  if (!root || chdir(root) != 0) std::abort();
  // A copy is kept for remove_tree, since root points into the local pattern array that mkdtemp
  // filled in.
  scratch = root;
  std::atexit(remove_tree);
  // These names are relative and land in the scratch directory only because of the chdir above.
  for (const char* directory : directories) mkdir(directory, 0755);
  for (const char* file : plain_files) {
    std::FILE* created = std::fopen(file, "w");
    if (created) std::fclose(created);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBytes input(data, size);
  std::string name = input.rest();
  if (name.empty() || !device_name(name).empty()) return 0;

  platform::PosixFileSystem files;
  CompletedName completed;
  try {
    completed = complete_name(name, files);
  } catch (const Failure& failure) {
    expect(failure.number() == 64 || failure.number() == 68, "a name fails only with 64 or 68");
    return 0;
  }
  std::string resolved;
  platform::HostError error = platform::resolve_host_path(completed.host_path, resolved);
  if (error != platform::HostError::none) {
    expect(error == platform::HostError::path_not_found ||
               error == platform::HostError::no_such_unit,
           "a path fails only for a missing directory or drive");
    return 0;
  }
  std::vector<std::string> typed;
  for (const auto& component : completed.host_path.components) {
    // Empty components are left out here as split leaves them out, so that the two counts can be
    // compared.
    if (!component.empty()) typed.push_back(component);
  }
  std::vector<std::string> host = split(resolved);
  expect(!resolved.empty() && resolved[0] == '/', "a host path starts at the root");
  expect(host.size() == typed.size(), "every typed component stands for one host component");
  // Indexes typed by the size of host, so it relies on the counts being equal. "SBBS" matches
  // "Sbbs", but "SBBS2" does not, the lengths being 5 and 4.
  for (std::size_t i = 0; i < host.size(); ++i) {
    expect(host[i] == typed[i] || same_ignoring_case(host[i], typed[i]),
           "a host component is the typed one, perhaps in other letter case");
  }
  return 0;
}
