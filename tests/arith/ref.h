// SPDX-License-Identifier: Apache-2.0 OR MIT
// Slow, obviously-correct models for the arithmetic tests.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "arith/poly.h"

namespace tamok::test {

constexpr int N = TAMOK_N;

// v mod p in [0, p).
inline int64_t modp(int64_t v, int64_t p) {
    const int64_t r = v % p;
    return r < 0 ? r + p : r;
}

inline int64_t powmod_rt(int64_t b, int64_t e, int64_t p) {
    int64_t r = 1;
    b = modp(b, p);
    for (; e > 0; e >>= 1) {
        if (e & 1) r = r * b % p;
        b = b * b % p;
    }
    return r;
}

// Negacyclic product modulo p of two coefficient vectors, residues in [0, p).
inline std::vector<int64_t> negacyclic_mod_p(const poly& a, const poly& b, int64_t p) {
    constexpr size_t n = N;
    std::vector<int64_t> r(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const int64_t ai = modp(a.coeffs[i], p);
        for (size_t j = 0; j < n; ++j) {
            const int64_t t = ai * modp(b.coeffs[j], p) % p;
            const size_t k = i + j;
            if (k < n) r[k] = (r[k] + t) % p;
            else r[k - n] = (r[k - n] + p - t) % p;
        }
    }
    return r;
}

// acc += a * b in Z[x]/(x^1024 + 1), modulo 2^32 (unsigned wrapping).
inline void negacyclic_acc_u32(std::vector<uint32_t>& acc, const poly& a, const poly& b) {
    constexpr size_t n = N;
    for (size_t i = 0; i < n; ++i) {
        const auto ai = static_cast<uint32_t>(a.coeffs[i]);
        for (size_t j = 0; j < n - i; ++j) acc[i + j] += ai * static_cast<uint32_t>(b.coeffs[j]);
        for (size_t j = n - i; j < n; ++j) acc[i + j - n] -= ai * static_cast<uint32_t>(b.coeffs[j]);
    }
}

inline poly random_poly(std::mt19937_64& rng, int32_t lo, int32_t hi) {  // [lo, hi]
    std::uniform_int_distribution<int32_t> d(lo, hi);
    poly a;
    for (int32_t& c : a.coeffs) c = d(rng);
    return a;
}

inline poly constant_poly(int32_t v) {
    poly a;
    for (int32_t& c : a.coeffs) c = v;
    return a;
}

inline poly monomial(int deg, int32_t v = 1) {
    poly a{};
    a.coeffs[deg] = v;
    return a;
}

}  // namespace tamok::test
