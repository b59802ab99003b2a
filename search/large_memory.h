// Memory for the search index's large arrays and blocks of text.
//
// A build of the index at 100,000 entries fills some hundred megabytes at
// once. Taken page by page, fresh memory costs more than the rest of the
// build on some machines; memory from here is offered to the system for
// huge pages (transparent huge pages, where they are enabled on request),
// which it fills a few hundred times faster. Everything else about it is
// that of malloc and free.
#pragma once

#include <cstddef>
#include <new>

namespace kelvanis {

// `bytes` of memory, not set; throws std::bad_alloc when there is none.
void* AllocateLarge(size_t bytes);

// Frees what AllocateLarge returned (nothing for null).
void FreeLarge(void* memory);

// An allocator for containers that grow large (std::vector).
template <typename T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() = default;
  template <typename U>
  LargeAllocator(const LargeAllocator<U>&) {}
  T* allocate(size_t count) {
    if (count > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocateLarge(count * sizeof(T)));
  }
  void deallocate(T* memory, size_t) { FreeLarge(memory); }
  friend bool operator==(const LargeAllocator&, const LargeAllocator&) { return true; }
};

}  // namespace kelvanis
