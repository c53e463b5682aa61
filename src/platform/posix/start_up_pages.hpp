#pragma once
// The loader's and the C library's pages that only the start of the
// process needed, given back to the kernel once main is reached.
//
// The kernel maps a shared object's code 64 KiB around each page touched,
// and the start touches much of it that a run never executes again: the
// loader's relocation and symbol look-up, the library's CPU probes and
// function selectors. Those pages stay resident to the end and count in a
// run's peak memory. Their segments are never written (code and read-only
// data, read from the file), so dropping their pages loses nothing: what
// the run goes on to execute is faulted in again from the page cache.
// Writable segments (data, and the relocated read-only-after-relocation
// part) are never touched, nor the program's own segments (a debugger's
// breakpoints in them stay), nor the kernel's vDSO, nor an object whose
// code was relocated in place.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnivello::platform {

// A loadable segment of an object, where it lies in memory.
struct LoadedSegment {
  std::uintptr_t start = 0;
  std::size_t size = 0;
  bool writable = false;
};

// One loaded object as the loader describes it.
struct LoadedObject {
  bool program = false;       // the program itself
  bool kernel_object = false; // the vDSO: not a file's pages
  bool code_relocated = false;  // text relocations: its code was written
  std::vector<LoadedSegment> segments;
};

// Whole pages, [start, end).
struct PageRange {
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  bool operator==(const PageRange&) const = default;
};

// The pages that may be given back: the whole pages inside each segment
// that is never written, of each object other than the program, the vDSO
// and one with text relocations. A page a segment shares with another is
// kept.
std::vector<PageRange> pages_to_give_back(const std::vector<LoadedObject>& objects,
                                          std::size_t page_size);

// Gives those pages back (best effort: any trouble leaves them resident).
// Only in a process whose start is over: call it first thing in a run.
void give_back_start_up_pages();

}  // namespace tarnivello::platform
