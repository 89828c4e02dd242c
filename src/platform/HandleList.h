// A list of handles, read like a vector, that mostly holds only a few: up to N of them sit in place,
// and one more moves the whole list to a vector of its own. Every leaf of a race carries a few of
// these with one entry each, and every vine a couple with its trails and leaves, which vectors would
// keep in a heap array apiece.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/Object.h"

namespace munch {

template <class T, std::size_t N = 1>
class HandleList {
    static_assert(N >= 1, "a handle list keeps at least one entry in place");

public:
    HandleList() = default;
    HandleList(std::initializer_list<Ref<T>> items) { Assign(items); }
    // Each entry is copied where it will stay, so that a clone can point it at the copy's counterpart.
    // The places past the size hold empty handles, which a clone has nothing to point anywhere.
    HandleList(const HandleList& other)
        : inPlace_(other.inPlace_),
          state_(other.spilled() ? Spill(new Vector(*other.more())) : other.state_) {}
    HandleList(HandleList&& other) noexcept
        : inPlace_(std::move(other.inPlace_)), state_(std::exchange(other.state_, 0)) {}
    HandleList& operator=(const HandleList& other) {
        if (this != &other) Assign(other);
        return *this;
    }
    HandleList& operator=(HandleList&& other) noexcept {
        if (this != &other) {
            delete more();
            inPlace_ = std::move(other.inPlace_);
            state_ = std::exchange(other.state_, 0);
        }
        return *this;
    }
    HandleList& operator=(std::initializer_list<Ref<T>> items) {
        Assign(items);
        return *this;
    }
    ~HandleList() { delete more(); }

    std::size_t size() const { return spilled() ? more()->size() : static_cast<std::size_t>(state_); }
    bool empty() const { return size() == 0; }
    const Ref<T>* begin() const { return spilled() ? more()->data() : inPlace_.data(); }
    const Ref<T>* end() const { return begin() + size(); }
    const Ref<T>& operator[](std::size_t i) const { return begin()[i]; }
    const Ref<T>& at(std::size_t i) const {
        if (i >= size()) throw std::out_of_range("HandleList::at");
        return begin()[i];
    }
    const Ref<T>& front() const { return at(0); }
    const Ref<T>& back() const {
        if (empty()) throw std::out_of_range("HandleList::back");
        return end()[-1];
    }

    void push_back(const Ref<T>& item) {
        if (spilled()) {
            more()->push_back(item);
        } else if (state_ < N) {
            inPlace_[static_cast<std::size_t>(state_)] = item;
            ++state_;
        } else {
            auto all = std::make_unique<Vector>();
            all->reserve(N + 1);
            // Copied, not moved: `item` may be one of the entries in place.
            for (const Ref<T>& entry : inPlace_) all->push_back(entry);
            all->push_back(item);
            for (Ref<T>& entry : inPlace_) entry = Ref<T>();
            state_ = Spill(all.release());
        }
    }
    template <class... Args>
    void emplace_back(Args&&... args) {
        push_back(Ref<T>(std::forward<Args>(args)...));
    }
    void clear() {
        delete more();
        for (Ref<T>& entry : inPlace_) entry = Ref<T>();
        state_ = 0;
    }

private:
    using Vector = std::vector<Ref<T>>;

    template <class Range>
    void Assign(const Range& items) {
        HandleList fresh;
        for (const Ref<T>& item : items) fresh.push_back(item);
        *this = std::move(fresh);
    }

    // No vector sits at an address as low as N, so one word tells both states apart.
    bool spilled() const { return state_ > N; }
    Vector* more() const { return spilled() ? reinterpret_cast<Vector*>(state_) : nullptr; }
    static std::uintptr_t Spill(Vector* all) { return reinterpret_cast<std::uintptr_t>(all); }

    std::array<Ref<T>, N> inPlace_;
    // How many entries sit in place (0 to N), or, once they have moved, the address of their vector.
    std::uintptr_t state_ = 0;
};

}  // namespace munch
