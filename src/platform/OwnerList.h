// A short list of owning pointers in order, as the engine keeps many of (a node's children, an
// object's components).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "platform/Object.h"

namespace munch {

// Most lists hold none or one entry, which is kept in place; more move to an array from the scene
// objects' free lists, first of kFirstCapacity entries, then twice as many each time. Reads like the
// vector of owning pointers it stands for. T must be complete where the list is destroyed or changed.
template <class T, std::uint32_t kFirstCapacity>
class OwnerList {
public:
    using value_type = std::unique_ptr<T>;
    using const_iterator = const value_type*;

    OwnerList() noexcept { heap_ = nullptr; }
    OwnerList(const OwnerList&) = delete;
    OwnerList& operator=(const OwnerList&) = delete;
    ~OwnerList() {
        clear();
        if (capacity_ > 1) detail::ObjectFree(heap_, sizeof(value_type) * capacity_);
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const value_type* data() const {
        return capacity_ > 1 ? heap_ : std::launder(reinterpret_cast<const value_type*>(single_));
    }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size_; }
    value_type* begin() { return mutableData(); }
    value_type* end() { return mutableData() + size_; }
    const value_type& operator[](std::size_t i) const { return data()[i]; }
    const value_type& at(std::size_t i) const {
        if (i >= size_) throw std::out_of_range("OwnerList::at");
        return data()[i];
    }
    const value_type& front() const { return data()[0]; }
    const value_type& back() const { return data()[size_ - 1]; }

    void push_back(value_type&& v) {
        if (size_ == capacity_) Grow(NextCapacity());
        ::new (static_cast<void*>(mutableData() + size_)) value_type(std::move(v));
        ++size_;
    }
    // As the vector's: the entries after `pos` move up one place, or down one.
    void insert(value_type* pos, value_type&& v) {
        const std::size_t at = static_cast<std::size_t>(pos - mutableData());
        if (size_ == capacity_) Grow(NextCapacity());
        value_type* d = mutableData();
        ::new (static_cast<void*>(d + size_)) value_type();
        for (std::size_t i = size_; i > at; --i) d[i] = std::move(d[i - 1]);
        d[at] = std::move(v);
        ++size_;
    }
    void erase(value_type* pos) {
        value_type* d = mutableData();
        const std::size_t at = static_cast<std::size_t>(pos - d);
        for (std::size_t i = at; i + 1 < size_; ++i) d[i] = std::move(d[i + 1]);
        --size_;
        d[size_].~value_type();
    }
    // Destroys the entries first to last, each while the later ones are alive and it is still in its
    // place, and keeps the room.
    void clear() {
        value_type* d = mutableData();
        for (std::uint32_t i = 0; i < size_; ++i) d[i].~value_type();
        size_ = 0;
    }
    // The same order, but each entry's place is emptied before it is destroyed.
    void ResetThenClear() {
        value_type* d = mutableData();
        for (std::uint32_t i = 0; i < size_; ++i) d[i].reset();
        clear();
    }
    // Room for `count` entries in all.
    void reserve(std::size_t count) {
        if (count > capacity_) Grow(static_cast<std::uint32_t>(count));
    }

private:
    value_type* mutableData() { return const_cast<value_type*>(data()); }
    std::uint32_t NextCapacity() const { return capacity_ < kFirstCapacity ? kFirstCapacity : capacity_ * 2; }
    void Grow(std::uint32_t capacity) {
        auto* grown = static_cast<value_type*>(detail::ObjectAllocate(sizeof(value_type) * capacity));
        value_type* old = mutableData();
        for (std::uint32_t i = 0; i < size_; ++i) {
            ::new (static_cast<void*>(grown + i)) value_type(std::move(old[i]));
            old[i].~value_type();
        }
        if (capacity_ > 1) detail::ObjectFree(heap_, sizeof(value_type) * capacity_);
        heap_ = grown;
        capacity_ = capacity;
    }

    // The one entry in place while the capacity is 1, the array after.
    union {
        value_type* heap_;
        alignas(value_type) unsigned char single_[sizeof(value_type)];
    };
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 1;
};

}  // namespace munch
