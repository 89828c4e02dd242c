// Base of everything the scene owns (scene objects, nodes, components) and the weak handles to them.
#pragma once

#include <memory>
#include <type_traits>
#include <vector>

namespace munch {

class Object;

// Shared between an object and every handle to it; cleared when the object dies.
struct LifeToken {
    Object* object = nullptr;
};

class RefBase;

// While a hierarchy is being cloned, every handle copied is recorded here so that handles pointing
// inside the original can be pointed at the copy's counterparts afterwards.
class CloneContext {
public:
    using Fixer = void (*)(RefBase* ref, Object* replacement);
    struct Recorded {
        RefBase* ref;
        Fixer fix;
    };
    static CloneContext* current;
    std::vector<Recorded> recorded;
};

class Object {
public:
    Object() : token_(std::make_shared<LifeToken>(LifeToken{this})) {}
    // A copy is a new object: it gets its own life token.
    Object(const Object&) : token_(std::make_shared<LifeToken>(LifeToken{this})) {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() { token_->object = nullptr; }

    const std::shared_ptr<LifeToken>& Token() const { return token_; }

private:
    std::shared_ptr<LifeToken> token_;
};

class RefBase {
public:
    Object* Target() const { return token_ && token_->object ? token_->object : nullptr; }

protected:
    RefBase() = default;
    explicit RefBase(const Object* o) : token_(o ? o->Token() : nullptr) {}
    RefBase(const RefBase& other) : token_(other.token_) {
        if (CloneContext::current && token_) CloneContext::current->recorded.push_back({this, nullptr});
    }
    // Moves are never part of copying a component, so they are not recorded.
    RefBase(RefBase&& other) noexcept : token_(std::move(other.token_)) {}
    RefBase& operator=(const RefBase&) = default;
    RefBase& operator=(RefBase&&) noexcept = default;

    std::shared_ptr<LifeToken> token_;
    friend class CloneContext;
    template <class T>
    friend class Ref;
};

// A weak handle: tests false once the target is destroyed.
template <class T>
class Ref : public RefBase {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : RefBase(p), ptr_(p) {}
    Ref(const Ref& other) : RefBase(static_cast<const RefBase&>(other)), ptr_(other.ptr_) {
        if (CloneContext::current && token_) CloneContext::current->recorded.back().fix = &Fix;
    }
    Ref(Ref&& other) noexcept : RefBase(std::move(other)), ptr_(other.ptr_) {}
    Ref& operator=(Ref&& other) noexcept {
        token_ = std::move(other.token_);
        ptr_ = other.ptr_;
        return *this;
    }
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& other) : Ref(other.Get()) {}
    Ref& operator=(const Ref& other) {
        token_ = other.token_;
        ptr_ = other.ptr_;
        return *this;
    }
    Ref& operator=(T* p) { return *this = Ref(p); }

    T* Get() const { return Target() ? ptr_ : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    bool operator==(const T* p) const { return Get() == p; }

private:
    static void Fix(RefBase* base, Object* replacement) {
        auto* self = static_cast<Ref*>(base);
        T* p = dynamic_cast<T*>(replacement);
        self->token_ = p ? replacement->Token() : nullptr;
        self->ptr_ = p;
    }
    T* ptr_ = nullptr;
};

}  // namespace munch
