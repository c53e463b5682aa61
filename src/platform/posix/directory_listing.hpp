#pragma once
// The names in a directory given open, read in large blocks straight from
// the kernel (getdents64): no stream of its own to set up and take down.
#include <type_traits>

namespace tarnivello::platform {

// Where a directory's descriptor stands for a listing.
enum class ListFrom {
  anywhere,   // read before, maybe: set back to the start first
  start,      // never read since it was opened
  path_only,  // opened only as a path: read through a descriptor of its own
};

// Calls each with every name in the directory, "." and ".." among them,
// until it returns false. A descriptor that may be read is read itself,
// from its start (its offset is the listing's; *at calls never use it);
// one opened only as a path is read through a descriptor of its own. 0,
// or errno (the directory may not be read).
int list_directory(int directory, ListFrom from, bool (*each)(const char* name, void* context),
                   void* context);

template <class Each>
int list_directory(int directory, ListFrom from, Each&& each) {
  using Callable = std::remove_reference_t<Each>;
  return list_directory(
      directory, from,
      [](const char* name, void* context) { return (*static_cast<Callable*>(context))(name); },
      &each);
}

}  // namespace tarnivello::platform
