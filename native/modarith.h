// SPDX-License-Identifier: Apache-2.0 OR MIT
// Compile-time modular arithmetic used to derive the NTT and CRT constants
// and to generate the constant tables. Nothing here runs at run time.
#pragma once

#include <cstdint>

namespace tamok::modarith {

// a * b mod m for m < 2^32: the product of two residues stays below 2^64.
constexpr uint64_t mulmod(uint64_t a, uint64_t b, uint64_t m) { return (a % m) * (b % m) % m; }

constexpr uint64_t powmod(uint64_t base, uint64_t e, uint64_t m) {
    uint64_t r = 1 % m;
    base %= m;
    while (e != 0) {
        if ((e & 1) != 0) r = mulmod(r, base, m);
        base = mulmod(base, base, m);
        e >>= 1;
    }
    return r;
}

// Inverse modulo a prime m, by Fermat.
constexpr uint64_t invmod(uint64_t a, uint64_t m) { return powmod(a, m - 2, m); }

constexpr bool is_prime(uint64_t n) {
    if (n < 2) return false;
    for (uint64_t d = 2; d * d <= n; ++d) {
        if (n % d == 0) return false;
    }
    return true;
}

// -p^-1 mod 2^32 for odd p, as a signed word. Newton's iteration doubles the
// number of correct low bits each step; x = p is already correct mod 8.
constexpr int32_t neg_inv32(int32_t p) {
    const uint32_t up = static_cast<uint32_t>(p);
    uint32_t x = up;
    for (int i = 0; i < 4; ++i) x *= 2u - up * x;
    return static_cast<int32_t>(0u - x);
}

// R = 2^32 modulo p: the Montgomery form of 1.
constexpr int32_t r_mod(int32_t p) {
    return static_cast<int32_t>((uint64_t{1} << 32) % static_cast<uint64_t>(p));
}

// R^2 / n modulo p: the final factor of the inverse transform of length n.
constexpr int32_t inv_scale(int32_t p, uint64_t n) {
    const uint64_t up = static_cast<uint64_t>(p);
    const uint64_t r = static_cast<uint64_t>(r_mod(p));
    return static_cast<int32_t>(mulmod(mulmod(r, r, up), invmod(n, up), up));
}

// floor(2^32 * a / m) for a < m < 2^62, by binary long division (no 128-bit type).
constexpr uint64_t scaled_quotient32(uint64_t a, uint64_t m) {
    uint64_t q = 0, rem = a;
    for (int i = 0; i < 32; ++i) {
        rem <<= 1;
        q <<= 1;
        if (rem >= m) {
            rem -= m;
            q |= 1;
        }
    }
    return q;
}

// Reverses the low `bits` bits of k.
constexpr unsigned bit_reverse(unsigned k, int bits) {
    unsigned r = 0;
    for (int i = 0; i < bits; ++i) r |= ((k >> i) & 1u) << (bits - 1 - i);
    return r;
}

}  // namespace tamok::modarith
