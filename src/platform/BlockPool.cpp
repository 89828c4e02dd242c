/*
 * Carves an empty size class's chunk into a linked free list, pops blocks from it and pushes freed
 * ones back, with Allocate and Free each finding the list from the byte count they are given.
 */
#include "platform/BlockPool.h"

#include <algorithm>
#include <new>

#include "platform/MainThread.h"

namespace munch::detail {

BlockPool::BlockPool(std::size_t grain, std::size_t classes, std::size_t chunkBytes,
                     std::size_t minBlocksPerChunk)
    : grain_(grain),
      classes_(classes),
      chunkBytes_(chunkBytes),
      minBlocks_(std::max<std::size_t>(minBlocksPerChunk, 1)),
      free_(new FreeBlock* [classes] {}) {}

void* BlockPool::Allocate(std::size_t bytes) {
    const std::size_t c = ClassOf(bytes);
    if (!kPooled || c >= classes_) return ::operator new(bytes);
    CheckMainThread("BlockPool::Allocate");
    if (!free_[c]) {
        // Blocks of class c hold up to (c + 1) * grain_ bytes: with a grain of 16, a request for
        // 40 bytes is class 2 and gets 48.
        const std::size_t size = (c + 1) * grain_;
        const std::size_t blocks = std::max(minBlocks_, chunkBytes_ / size);
        auto* chunk = static_cast<unsigned char*>(::operator new(size* blocks));
        // Pushing from the last block down leaves the lowest address at the head, so the list
        // hands the chunk out in ascending order.
        for (std::size_t i = blocks; i-- > 0;) {
            auto* block = reinterpret_cast<FreeBlock*>(chunk + i * size);
            block->next = free_[c];
            free_[c] = block;
        }
    }
    FreeBlock* block = free_[c];
    free_[c] = block->next;
    ++taken_;
    return block;
}

void BlockPool::Free(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    const std::size_t c = ClassOf(bytes);
    if (!kPooled || c >= classes_) {
        ::operator delete(p);
        return;
    }
    CheckMainThread("BlockPool::Free");
    auto* block = static_cast<FreeBlock*>(p);
    block->next = free_[c];
    free_[c] = block;
}

}  // namespace munch::detail
