// Free lists of small blocks by size class, for the engine's own many small objects.
#pragma once

#include <cstddef>

namespace munch::detail {

// Blocks of `grain`-byte size steps up to `grain * classes` bytes, carved from chunks that are kept
// for the life of the program and threaded in address order, so that blocks asked for one after the
// other sit together. Bigger blocks go to operator new directly. A block's size must be passed back
// when it is freed. In AddressSanitizer builds every block comes from operator new, so a block used
// after it was freed is caught. Main thread only (MainThread.h checks it): nothing here takes a lock.
class BlockPool {
public:
    // A chunk holds chunkBytes of blocks, and at least minBlocksPerChunk blocks.
    BlockPool(std::size_t grain, std::size_t classes, std::size_t chunkBytes, std::size_t minBlocksPerChunk);
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    void* Allocate(std::size_t bytes);
    void Free(void* p, std::size_t bytes) noexcept;
    // Blocks handed out from the free lists so far (not those passed to operator new).
    std::size_t taken() const { return taken_; }

    static constexpr bool kPooled =
#if defined(__SANITIZE_ADDRESS__)
        false;
#else
        true;
#endif

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    std::size_t ClassOf(std::size_t bytes) const {
        return bytes == 0 ? 0 : (bytes - 1) / grain_;
    }

    const std::size_t grain_;
    const std::size_t classes_;
    const std::size_t chunkBytes_;
    const std::size_t minBlocks_;
    std::size_t taken_ = 0;
    FreeBlock** free_;
};

// An allocator over a pool's pair of functions, for the standard containers and allocate_shared.
template <class T, void* (*Allocate)(std::size_t), void (*Free)(void*, std::size_t) noexcept>
struct FunctionAllocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = FunctionAllocator<U, Allocate, Free>;
    };
    FunctionAllocator() noexcept = default;
    template <class U>
    FunctionAllocator(const FunctionAllocator<U, Allocate, Free>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(Allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { Free(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const FunctionAllocator<U, Allocate, Free>&) const noexcept {
        return true;
    }
};

}  // namespace munch::detail
