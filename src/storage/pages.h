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

// Asks for the huge pages (2 MiB) of the system over the whole pages of
// `part` that they can cover: a model of a billion nodes read at random
// points misses the address cache on nearly every point in pages of 4 KiB,
// and on few in huge ones. Advice only: where it is not taken, the pages
// are the usual ones. Whether `part` covers a huge page to ask for.
template <typename T>
bool advise_huge_pages(std::span<T> part) {
  constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(part.data());
  const auto end = reinterpret_cast<std::uintptr_t>(part.data() + part.size());
  const std::uintptr_t first = (begin + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const std::uintptr_t last = end & ~(HUGE_PAGE - 1);
  if (last <= first) return false;
  ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  return true;
}

}  // namespace zolvek::storage
