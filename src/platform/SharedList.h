// A list that copies of one template keep as the template had it, read like the vector it is. The
// copies share one vector; changing the list of a copy that shares it gives that copy its own first.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace munch {

template <class T>
class SharedList {
public:
    using value_type = T;
    using const_iterator = typename std::vector<T>::const_iterator;

    SharedList() = default;
    SharedList& operator=(std::vector<T> items) {
        items_ = std::make_shared<std::vector<T>>(std::move(items));
        return *this;
    }
    SharedList& operator=(std::initializer_list<T> items) { return *this = std::vector<T>(items); }

    const std::vector<T>& items() const { return items_ ? *items_ : kNone; }
    std::size_t size() const { return items().size(); }
    bool empty() const { return items().empty(); }
    const T& operator[](std::size_t i) const { return items()[i]; }
    const T& front() const { return items().front(); }
    const_iterator begin() const { return items().begin(); }
    const_iterator end() const { return items().end(); }

    void push_back(const T& item) { Own().push_back(item); }
    // The list to change in place, made this copy's own first.
    std::vector<T>& Own() {
        if (!items_)
            items_ = std::make_shared<std::vector<T>>();
        else if (items_.use_count() > 1)
            items_ = std::make_shared<std::vector<T>>(*items_);
        return *items_;
    }

    friend bool operator==(const SharedList& a, const SharedList& b) { return a.items() == b.items(); }

private:
    static inline const std::vector<T> kNone{};
    std::shared_ptr<std::vector<T>> items_;
};

}  // namespace munch
