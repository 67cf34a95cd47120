// Memory that is about to be filled, obtained from the system at once.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <span>

namespace zolvek::storage {

// Has the system provide every page of `part` in one call, as writing to
// each would, the content left as it is: cheaper than a fault per fresh
// page. Does nothing where the system cannot.
template <typename T>
void provide_pages(std::span<T> part) {
#ifdef MADV_POPULATE_WRITE
  if (part.empty()) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(part.data()) / page * page;
  const auto last = reinterpret_cast<std::uintptr_t>(part.data() + part.size());
  ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)part;
#endif
}

}  // namespace zolvek::storage
