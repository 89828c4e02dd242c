// A void() callable kept inline: what tweens run on completion.
#pragma once

#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace munch {

// Like std::function<void()>, but with room for a callable of up to kInlineSize bytes inside it, so that
// the completion of a tween started every bite (a lambda holding three handles, 72 bytes) allocates
// nothing; std::function keeps only 16 bytes inline. A bigger callable goes to the heap, as it would
// there. Copyable when the callable is (std::function is), moves never throw.
class InlineCallback {
public:
    static constexpr std::size_t kInlineSize = 112;

    InlineCallback() noexcept = default;
    InlineCallback(std::nullptr_t) noexcept {}
    template <class F, class D = std::decay_t<F>,
              class = std::enable_if_t<!std::is_same_v<D, InlineCallback> && std::is_invocable_r_v<void, D&>>>
    InlineCallback(F&& f) {
        if constexpr (std::is_same_v<D, std::function<void()>> || std::is_pointer_v<D>) {
            if (!f) return;  // an empty std::function or a null pointer stays empty here too
        }
        if constexpr (kFitsInline<D>) {
            ::new (static_cast<void*>(storage_)) D(std::forward<F>(f));
            ops_ = &kInlineOps<D>;
        } else {
            *reinterpret_cast<D**>(storage_) = new D(std::forward<F>(f));
            ops_ = &kHeapOps<D>;
        }
    }
    InlineCallback(const InlineCallback& other) {
        if (other.ops_) {
            other.ops_->copy(other.storage_, storage_);
            ops_ = other.ops_;
        }
    }
    InlineCallback(InlineCallback&& other) noexcept {
        if (other.ops_) {
            other.ops_->move(other.storage_, storage_);
            ops_ = std::exchange(other.ops_, nullptr);
        }
    }
    InlineCallback& operator=(const InlineCallback& other) {
        if (this != &other) {
            InlineCallback copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    InlineCallback& operator=(InlineCallback&& other) noexcept {
        if (this != &other) {
            Reset();
            if (other.ops_) {
                other.ops_->move(other.storage_, storage_);
                ops_ = std::exchange(other.ops_, nullptr);
            }
        }
        return *this;
    }
    InlineCallback& operator=(std::nullptr_t) noexcept {
        Reset();
        return *this;
    }
    ~InlineCallback() { Reset(); }

    explicit operator bool() const noexcept { return ops_ != nullptr; }
    void operator()() {
        if (ops_) ops_->invoke(storage_);
    }

private:
    struct Ops {
        void (*invoke)(void*);
        // Moves the callable from the first storage into the second (empty) one and ends the first.
        void (*move)(void*, void*) noexcept;
        void (*copy)(const void*, void*);
        void (*destroy)(void*) noexcept;
    };
    template <class D>
    static constexpr bool kFitsInline =
        sizeof(D) <= kInlineSize &&
        alignof(D) <= alignof(std::max_align_t) && std::is_nothrow_move_constructible_v<D>;
    template <class D>
    static void CopyInline(const void* from, void* to) {
        if constexpr (std::is_copy_constructible_v<D>) {
            ::new (to) D(*static_cast<const D*>(from));
        } else {
            throw std::bad_function_call();
        }
    }
    template <class D>
    static void CopyHeap(const void* from, void* to) {
        if constexpr (std::is_copy_constructible_v<D>) {
            *static_cast<D**>(to) = new D(**static_cast<D* const*>(from));
        } else {
            throw std::bad_function_call();
        }
    }
    template <class D>
    static constexpr Ops kInlineOps{
        [](void* s) { (*static_cast<D*>(s))(); },
        [](void* from, void* to) noexcept {
            ::new (to) D(std::move(*static_cast<D*>(from)));
            static_cast<D*>(from)->~D();
        },
        &CopyInline<D>,
        [](void* s) noexcept { static_cast<D*>(s)->~D(); },
    };
    template <class D>
    static constexpr Ops kHeapOps{
        [](void* s) { (**static_cast<D**>(s))(); },
        [](void* from, void* to) noexcept { *static_cast<D**>(to) = *static_cast<D**>(from); },
        &CopyHeap<D>,
        [](void* s) noexcept { delete *static_cast<D**>(s); },
    };

    void Reset() noexcept {
        if (ops_) {
            // Cleared first: the callable's destructor may reach this callback again.
            const Ops* ops = std::exchange(ops_, nullptr);
            ops->destroy(storage_);
        }
    }

    alignas(std::max_align_t) unsigned char storage_[kInlineSize];
    const Ops* ops_ = nullptr;
};

}  // namespace munch
