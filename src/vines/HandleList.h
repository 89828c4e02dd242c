// A list of handles, read like a vector, that mostly holds a single one: that one sits in place, and
// only a second entry moves the list to a vector of its own. Every leaf of a race carries a few of
// these with one entry each, which a vector would keep in a heap array apiece.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/Object.h"

namespace munch {

template <class T>
class HandleList {
public:
    HandleList() = default;
    HandleList(std::initializer_list<Ref<T>> items) { Assign(items); }
    // Each entry is copied where it will stay, so that a clone can point it at the copy's counterpart.
    HandleList(const HandleList& other)
        : one_(other.one_),
          more_(other.more_ ? std::make_unique<std::vector<Ref<T>>>(*other.more_) : nullptr),
          single_(other.single_) {}
    HandleList(HandleList&& other) noexcept
        : one_(std::move(other.one_)), more_(std::move(other.more_)), single_(other.single_) {
        other.single_ = false;
    }
    HandleList& operator=(const HandleList& other) {
        if (this != &other) Assign(other);
        return *this;
    }
    HandleList& operator=(HandleList&& other) noexcept {
        if (this != &other) {
            one_ = std::move(other.one_);
            more_ = std::move(other.more_);
            single_ = other.single_;
            other.single_ = false;
        }
        return *this;
    }
    HandleList& operator=(std::initializer_list<Ref<T>> items) {
        Assign(items);
        return *this;
    }

    std::size_t size() const { return more_ ? more_->size() : (single_ ? 1 : 0); }
    bool empty() const { return size() == 0; }
    const Ref<T>* begin() const { return more_ ? more_->data() : &one_; }
    const Ref<T>* end() const { return begin() + size(); }
    const Ref<T>& operator[](std::size_t i) const { return begin()[i]; }
    const Ref<T>& at(std::size_t i) const {
        if (i >= size()) throw std::out_of_range("HandleList::at");
        return begin()[i];
    }

    void push_back(const Ref<T>& item) {
        if (more_) {
            more_->push_back(item);
        } else if (!single_) {
            one_ = item;
            single_ = true;
        } else {
            auto all = std::make_unique<std::vector<Ref<T>>>();
            all->reserve(2);
            // Copied, not moved: `item` may be the entry in place.
            all->push_back(one_);
            all->push_back(item);
            one_ = Ref<T>();
            single_ = false;
            more_ = std::move(all);
        }
    }
    template <class... Args>
    void emplace_back(Args&&... args) {
        push_back(Ref<T>(std::forward<Args>(args)...));
    }
    void clear() {
        one_ = Ref<T>();
        more_.reset();
        single_ = false;
    }

private:
    template <class Range>
    void Assign(const Range& items) {
        HandleList fresh;
        for (const Ref<T>& item : items) fresh.push_back(item);
        *this = std::move(fresh);
    }

    Ref<T> one_;
    std::unique_ptr<std::vector<Ref<T>>> more_;
    bool single_ = false;
};

}  // namespace munch
