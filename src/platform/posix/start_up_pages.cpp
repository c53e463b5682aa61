#include "platform/posix/start_up_pages.hpp"

#include <elf.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>
#include <utility>

namespace tarnivello::platform {

std::vector<PageRange> pages_to_give_back(const std::vector<LoadedObject>& objects,
                                          std::size_t page_size) {
  std::vector<PageRange> pages;
  if (page_size == 0) return pages;
  for (const LoadedObject& object : objects) {
    if (object.program || object.kernel_object || object.code_relocated) continue;
    for (const LoadedSegment& segment : object.segments) {
      if (segment.writable || segment.size == 0) continue;
      const std::uintptr_t first = (segment.start + page_size - 1) / page_size * page_size;
      const std::uintptr_t last = (segment.start + segment.size) / page_size * page_size;
      if (first < last && first >= segment.start) pages.push_back({first, last});
    }
  }
  return pages;
}

namespace {

// Whether the object's dynamic section asks for relocations of its code.
bool has_text_relocations(const dl_phdr_info& info) {
  for (int i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info.dlpi_phdr[i];
    if (header.p_type != PT_DYNAMIC) continue;
    const auto* entry = reinterpret_cast<const ElfW(Dyn)*>(info.dlpi_addr + header.p_vaddr);
    for (; entry->d_tag != DT_NULL; ++entry) {
      if (entry->d_tag == DT_TEXTREL) return true;
      if (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL) != 0) return true;
    }
  }
  return false;
}

struct Walk {
  std::uintptr_t kernel_object = 0;
  bool first = true;  // the loader names the program first
  bool complete = true;
  std::vector<LoadedObject> objects;
};

void note_object(const dl_phdr_info* info, Walk& walk) {
  LoadedObject object;
  object.program = walk.first;
  walk.first = false;
  object.kernel_object = walk.kernel_object != 0 && info->dlpi_addr == walk.kernel_object;
  if (!object.program && !object.kernel_object) object.code_relocated = has_text_relocations(*info);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD) continue;
    object.segments.push_back({static_cast<std::uintptr_t>(info->dlpi_addr + header.p_vaddr),
                               static_cast<std::size_t>(header.p_memsz),
                               (header.p_flags & PF_W) != 0});
  }
  walk.objects.push_back(std::move(object));
}

// Called with the loader's lock held: nothing may leave it by an exception.
int describe_object(dl_phdr_info* info, std::size_t, void* data) noexcept {
  auto& walk = *static_cast<Walk*>(data);
  try {
    note_object(info, walk);
    return 0;
  } catch (...) {
    walk.complete = false;  // out of memory: stop, and give nothing back
    return 1;
  }
}

}  // namespace

void give_back_start_up_pages() {
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return;
  Walk walk;
  walk.kernel_object = static_cast<std::uintptr_t>(getauxval(AT_SYSINFO_EHDR));
  dl_iterate_phdr(describe_object, &walk);
  if (!walk.complete) return;
  try {
    for (const PageRange& range : pages_to_give_back(walk.objects, static_cast<std::size_t>(page))) {
      // Clean pages of a file mapping: a later touch reads them again.
      madvise(reinterpret_cast<void*>(range.start), range.end - range.start, MADV_DONTNEED);
    }
  } catch (const std::bad_alloc&) {
    // Out of memory this early: the pages stay; nothing else changes.
  }
}

}  // namespace tarnivello::platform
