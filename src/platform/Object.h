// Base of everything the scene owns (scene objects, their nodes included, and components) and the weak
// handles to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/MainThread.h"

namespace munch {

class Object;

namespace detail {
// The memory of scene objects, components and their life tokens: free lists by size in steps of 8
// bytes (up to 1 KB), carved from chunks that are kept for the life of the program. A race holds
// a few thousand of these blocks; from here each costs its own size, where the general heap adds a
// header and rounds to 16 bytes, and the blocks of one size sit side by side. A block of a size
// that is a multiple of 16 is 16-aligned, so every type gets the alignment its size allows. In
// sanitizer builds every block comes from operator new, so misuse is caught.
void* ObjectAllocate(std::size_t bytes);
void ObjectFree(void* p, std::size_t bytes) noexcept;
// Blocks handed out from the free lists so far: a steady race frame takes none.
std::size_t ObjectBlocksTaken();
}  // namespace detail

// Shared between an object and every handle to it; cleared when the object dies. It counts its
// holders itself (the object while it lives, and every handle), so that an object holds one pointer
// to it and a handle two words; the block is 16 bytes from the object pool. Main thread only, like
// everything it follows: the count is a plain number.
struct LifeToken {
    Object* object = nullptr;
    std::uint32_t holders = 0;
};

// One hold on a life token.
class TokenRef {
public:
    TokenRef() noexcept = default;
    TokenRef(std::nullptr_t) noexcept {}
    explicit TokenRef(LifeToken* token) noexcept : token_(token) {
        if (token_) ++token_->holders;
    }
    TokenRef(const TokenRef& other) noexcept : TokenRef(other.token_) {}
    TokenRef(TokenRef&& other) noexcept : token_(std::exchange(other.token_, nullptr)) {}
    TokenRef& operator=(const TokenRef& other) noexcept {
        TokenRef keep(other);
        std::swap(token_, keep.token_);
        return *this;
    }
    TokenRef& operator=(TokenRef&& other) noexcept {
        TokenRef keep(std::move(other));
        std::swap(token_, keep.token_);
        return *this;
    }
    ~TokenRef() { Release(token_); }

    LifeToken* get() const noexcept { return token_; }
    LifeToken* operator->() const noexcept { return token_; }
    explicit operator bool() const noexcept { return token_ != nullptr; }
    void reset() noexcept { TokenRef().swap(*this); }
    void swap(TokenRef& other) noexcept { std::swap(token_, other.token_); }

    // Drops one hold; the last one gives the block back.
    static void Release(LifeToken* token) noexcept {
        if (token && --token->holders == 0) {
            token->~LifeToken();
            detail::ObjectFree(token, sizeof(LifeToken));
        }
    }

private:
    LifeToken* token_ = nullptr;
};

// While a hierarchy is being cloned, every handle copied is recorded here so that handles pointing
// inside the original can be pointed at the copy's counterparts afterwards: a handle copy-constructed
// or copy-assigned (a component's own copy constructor may assign its handles), and, in the place of
// a recorded handle, the one it is moved into. A recorded handle that dies before the clone is done
// leaves a null entry.
class RefBase;
class CloneContext {
public:
    static CloneContext* current;
    std::vector<RefBase*> recorded;

    void Record(RefBase* ref) {
        // One entry a handle is enough; assigning a handle just copied adds nothing.
        if (recorded.empty() || recorded.back() != ref) recorded.push_back(ref);
    }
    // Every entry of `from` now stands for `to` (nullptr: for nothing).
    void Replace(const RefBase* from, RefBase* to) {
        for (RefBase*& entry : recorded)
            if (entry == from) entry = to;
    }
};

class Object {
public:
    Object() = default;
    // A copy is a new object: it gets its own life token.
    Object(const Object&) {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() {
        if (token_) {
            token_->object = nullptr;
            TokenRef::Release(token_);
        }
    }

    // Made on the first request: most components of a race are never handed out, and a token nobody
    // holds has nothing to tell. A scene object makes its own up front (its node's handles take it).
    TokenRef Token() const {
        if (!token_) MakeToken();
        return TokenRef(token_);
    }

private:
    // Makes its token up front.
    friend class SceneObject;
    void MakeToken() const {
        detail::CheckMainThread("Object::Token");
        token_ = ::new (detail::ObjectAllocate(sizeof(LifeToken))) LifeToken{const_cast<Object*>(this), 1};
    }
    // One of the token's holders while this object lives.
    mutable LifeToken* token_ = nullptr;
};

// The untyped part of a handle. It keeps the target's address as the handle's own type sees it, so
// that copying and remapping need no complete type: handles are copied in headers where their target
// class is only declared.
class RefBase {
public:
    // The object whose life this handle follows. For a handle to a node that is its scene object
    // (a node is its object's base, and the two are one Object).
    Object* Target() const { return token_ && token_->object ? token_->object : nullptr; }

    // Takes `other`'s target without telling a clone in progress, for copies that are private values
    // of a container (an event's list being rebuilt), never a component's own handles.
    void AssignUntracked(const RefBase& other) {
        token_ = other.token_;
        ptr_ = other.ptr_;
    }

    // Points this handle at `replacement`, an object of the same class as the current target.
    void Retarget(Object* replacement) {
        Object* old = Target();
        if (!old || !replacement) return;
        // Same class, same layout: the typed address (a base of the target) sits at the same offset
        // from the Object base.
        const std::ptrdiff_t offset = static_cast<const char*>(ptr_) - reinterpret_cast<const char*>(old);
        ptr_ = reinterpret_cast<char*>(replacement) + offset;
        token_ = replacement->Token();
    }

protected:
    RefBase() = default;
    RefBase(const Object* o, void* typed) : token_(o ? o->Token() : nullptr), ptr_(o ? typed : nullptr) {}
    RefBase(const RefBase& other) : token_(other.token_), ptr_(other.ptr_) {
        if (CloneContext::current && token_) [[unlikely]]
            CloneContext::current->Record(this);
    }
    RefBase(RefBase&& other) noexcept : token_(std::move(other.token_)), ptr_(other.ptr_) {
        if (CloneContext::current) [[unlikely]]
            CloneContext::current->Replace(&other, this);
    }
    RefBase& operator=(const RefBase& other) {
        token_ = other.token_;
        ptr_ = other.ptr_;
        if (CloneContext::current && token_) [[unlikely]]
            CloneContext::current->Record(this);
        return *this;
    }
    RefBase& operator=(RefBase&& other) noexcept {
        if (&other == this) return *this;
        token_ = std::move(other.token_);
        ptr_ = other.ptr_;
        if (CloneContext::current) [[unlikely]] {
            CloneContext::current->Replace(this, nullptr);
            CloneContext::current->Replace(&other, this);
        }
        return *this;
    }
    ~RefBase() {
        if (CloneContext::current) [[unlikely]]
            CloneContext::current->Replace(this, nullptr);
    }

    void* typed() const { return Target() ? ptr_ : nullptr; }

    TokenRef token_;
    void* ptr_ = nullptr;
};

// A weak handle: tests false once the target is destroyed.
template <class T>
class Ref : public RefBase {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : RefBase(p, const_cast<std::remove_const_t<T>*>(p)) {}
    Ref(const Ref& other) = default;
    Ref(Ref&& other) noexcept = default;
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : Ref(other.Get()) {}
    Ref& operator=(const Ref& other) = default;
    Ref& operator=(Ref&& other) noexcept = default;
    Ref& operator=(T* p) { return *this = Ref(p); }

    T* Get() const { return static_cast<T*>(typed()); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Target() != nullptr; }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    bool operator==(const T* p) const { return Get() == p; }
};

}  // namespace munch
