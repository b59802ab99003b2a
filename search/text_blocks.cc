#include "search/text_blocks.h"

#include "search/large_memory.h"

namespace kelvanis {

namespace {

// A block holds the texts of some thousand entries.
constexpr size_t kBlockSize = size_t{4} << 20;

// Larger pieces are taken on their own, so that little of a block is left
// unused when one does not fit.
constexpr size_t kLargestPiece = kBlockSize / 64;

}  // namespace

std::shared_ptr<char> TextBlocks::TakeAlone(size_t size) {
  std::shared_ptr<char[]> own = std::make_shared_for_overwrite<char[]>(size);
  return std::shared_ptr<char>(own, own.get());
}

std::shared_ptr<char> TextBlocks::Take(size_t size) {
  if (size > kLargestPiece) return TakeAlone(size);
  if (!block_ || kBlockSize - used_ < size) {
    block_ = std::shared_ptr<char[]>(static_cast<char*>(AllocateLarge(kBlockSize)), FreeLarge);
    used_ = 0;
  }
  char* piece = block_.get() + used_;
  used_ += size;
  return std::shared_ptr<char>(block_, piece);
}

}  // namespace kelvanis
