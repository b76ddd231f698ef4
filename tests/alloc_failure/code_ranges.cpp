#include "alloc_failure/code_ranges.h"

#include <dlfcn.h>
#include <link.h>

CodeRange functionRange(const void* function) {
  Dl_info info{};
  void* entry = nullptr;
  if (function == nullptr || dladdr1(function, &info, &entry, RTLD_DL_SYMENT) == 0 || entry == nullptr) {
    return CodeRange{};
  }
  const auto begin = reinterpret_cast<uintptr_t>(info.dli_saddr);
  return CodeRange{begin, begin + static_cast<const ElfW(Sym)*>(entry)->st_size};
}

CodeRange segmentHolding(const void* address) {
  struct Search {
    uintptr_t address;
    CodeRange found;
  } search{reinterpret_cast<uintptr_t>(address), {}};
  dl_iterate_phdr(
      [](dl_phdr_info* object, size_t, void* data) {
        auto* wanted = static_cast<Search*>(data);
        for (ElfW(Half) i = 0; i < object->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = object->dlpi_phdr[i];
          const uintptr_t begin = object->dlpi_addr + segment.p_vaddr;
          if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0 && wanted->address >= begin &&
              wanted->address < begin + segment.p_memsz) {
            wanted->found = CodeRange{begin, begin + segment.p_memsz};
            return 1;
          }
        }
        return 0;
      },
      &search);
  return search.found;
}

bool onStack(const CodeRange& range, void* const* frames, int count) {
  for (int i = 0; i < count; ++i) {
    if (range.contains(frames[i])) {
      return true;
    }
  }
  return false;
}
