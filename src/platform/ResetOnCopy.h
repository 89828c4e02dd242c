// Run-time state that a copied component must not inherit: a copy starts from the default value.
#pragma once

namespace munch {

template <class T>
struct ResetOnCopy : T {
    ResetOnCopy() = default;
    ResetOnCopy(const ResetOnCopy&) : T() {}
    ResetOnCopy& operator=(const ResetOnCopy&) { return *this; }
};

}  // namespace munch
