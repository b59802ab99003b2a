// Room for the many small texts of an index filled all at once.
//
// A build of the index keeps some hundred megabytes of texts at 100,000
// entries. Asked for one allocation per text, the allocator takes fresh
// memory from the system a few pages at a time, which costs more than the
// rest of the build; TextBlocks takes it in large blocks instead and hands
// out pieces of them (search/large_memory.h).
//
// Each piece lives as long as any copy of the pointer Take returned; a
// block is freed once no piece of it is held. A piece is never reused while
// its block lives, so TextBlocks is for texts that are kept, not for
// texts that are replaced one by one. One thread at a time.
#pragma once

#include <cstddef>
#include <memory>

namespace kelvanis {

class TextBlocks {
 public:
  // `size` bytes, not set.
  std::shared_ptr<char> Take(size_t size);

  // `size` bytes, not set, in an allocation of their own: for a text that
  // may be replaced.
  static std::shared_ptr<char> TakeAlone(size_t size);

 private:
  std::shared_ptr<char[]> block_;  // the block being filled
  size_t used_ = 0;                // bytes of it handed out
};

}  // namespace kelvanis
