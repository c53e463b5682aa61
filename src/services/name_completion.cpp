#include "services/name_completion.hpp"

#include "services/failure.hpp"

namespace tarnivello {

std::string device_name(const Text&) { return {}; }  // STUB

CompletedName complete_name(const Text& name, platform::FileSystem&) {  // STUB
  if (name.empty()) raise_failure(52);
  CompletedName completed;
  completed.completed_path = "C:\\" + name;
  completed.host_path.components.push_back(name);
  return completed;
}

}  // namespace tarnivello
