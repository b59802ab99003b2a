#include "search/large_memory.h"

#include <sys/mman.h>

#include <cstdlib>

namespace kelvanis {

namespace {

// The size of a huge page on x86-64; smaller pieces are ordinary memory.
constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

void* AllocateLarge(size_t bytes) {
  void* memory = nullptr;
  if (bytes >= kHugePage) {
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    memory = std::aligned_alloc(kHugePage, rounded);
    // Only advice: without huge pages the memory is as good.
    if (memory != nullptr) ::madvise(memory, rounded, MADV_HUGEPAGE);
  } else {
    memory = std::malloc(bytes == 0 ? 1 : bytes);
  }
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void FreeLarge(void* memory) { std::free(memory); }

}  // namespace kelvanis
