// SPDX-License-Identifier: Apache-2.0 OR MIT
// Forwarding the entries of <tamok/sign_entries.h> from a C naming (sig_NAME,
// tamok_<set>_NAME, or a tamok_scheme's row) to the set's namespace:
// forward<R>(&impl::sig_NAME)(arguments) calls the namespace's function with
// each handle argument converted to the namespace's type and converts a
// handle result back.
#pragma once

#include <type_traits>

#include "tamok/sign_entries.h"

namespace tamok::c_api {

// A C handle (prepared key or stream: a pointer to a struct, or untyped)
// converts to the pointer type the namespace's function takes: prepared keys
// point at the set's own objects, and a stream of any naming has the layout
// of sig_stream. Constness is kept.
template <class T>
struct handle {
    T* p;
    template <class U>
    operator U*() const {
        return reinterpret_cast<U*>(p);
    }
};

// Handles as above; every other argument (bytes, lengths) passes with its own
// type, which the namespace's function checks.
template <class T>
auto pass(T v) {
    using Pointee = std::remove_pointer_t<T>;
    if constexpr (std::is_pointer_v<T> && (std::is_class_v<Pointee> || std::is_void_v<Pointee>)) {
        return handle<Pointee>{v};
    } else {
        return v;
    }
}

template <class R, class F>
auto forward(F f) {
    return [f](auto... a) -> R {
        if constexpr (std::is_void_v<R>) {
            f(pass(a)...);
        } else if constexpr (std::is_pointer_v<R>) {
            return reinterpret_cast<R>(f(pass(a)...));
        } else {
            return f(pass(a)...);
        }
    };
}

}  // namespace tamok::c_api
