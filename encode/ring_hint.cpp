// SPDX-License-Identifier: Apache-2.0 OR MIT
// Hints of the high bits and their canonical packed form.
#include <cstddef>
#include <bit>
#include <cstring>

#include "encode/hint.h"
#include "native/api.h"

namespace tamok::TAMOK_SET_NS {

namespace {

constexpr int kFields = TAMOK_SIGN_OMEGA + TAMOK_K;
static_assert(kFields % 4 == 0, "the hint section is a whole number of 5-byte groups");
static_assert(kFields * 10 / 8 == kParams.hint_bytes);

}  // namespace

// h_i = 1 iff HB(a_i) != HB(b_i), HB(x) = (x + 2^L) >> (L + 1): the two sums
// differ in bit L + 1 or above. Branch-free (a and b are secret low parts):
// the bits are folded to 0/1 with (x | -x) >> 31. Each h_i is written after
// a_i and b_i are read, so h may alias a (or b).
uint32_t poly_make_hint(poly* h, const poly* a, const poly* b) {
    constexpr uint32_t L = static_cast<uint32_t>(TAMOK_SIGN_LOG_GAMMA2);
    uint32_t count = 0;
    for (int i = 0; i < TAMOK_N; ++i) {
        const uint32_t x = static_cast<uint32_t>(a->coeffs[i]) + (1u << L);
        const uint32_t y = static_cast<uint32_t>(b->coeffs[i]) + (1u << L);
        const uint32_t d = (x ^ y) >> (L + 1);
        const uint32_t bit = (d | (0u - d)) >> 31;
        h->coeffs[i] = static_cast<int32_t>(bit);
        count += bit;
    }
    return count;
}

// The packed hint is the accepted hint as it appears in the signature, i.e.
// public. Weight <= OMEGA is the caller's precondition (more are dropped).
// Hints are rare and their places unpredictable, so instead of a branch per
// coefficient each block of 64 becomes a bit mask without a branch, and the
// indices are read off its set bits.
void ring_pack_hint(uint8_t* out, const ring* h) {
    const native::backend& be = native::active();
    uint16_t e[kFields] = {};
    uint32_t n = 0;
    for (int j = 0; j < TAMOK_K; ++j) {
        const int32_t* c = h->x[j].coeffs;
        for (int i0 = 0; i0 < TAMOK_N; i0 += 64) {
            uint64_t mask = be.nonzero_mask64(c + i0);
            for (; mask != 0 && n < static_cast<uint32_t>(TAMOK_SIGN_OMEGA); mask &= mask - 1) {
                e[n++] = static_cast<uint16_t>(i0 + std::countr_zero(mask));
            }
        }
        e[TAMOK_SIGN_OMEGA + j] = static_cast<uint16_t>(n);
    }
    for (int g = 0; g < kFields / 4; ++g) {
        const uint16_t* f = e + 4 * g;
        uint8_t* o = out + 5 * g;
        o[0] = static_cast<uint8_t>(f[0]);
        o[1] = static_cast<uint8_t>((f[0] >> 8) | (f[1] << 2));
        o[2] = static_cast<uint8_t>((f[1] >> 6) | (f[2] << 4));
        o[3] = static_cast<uint8_t>((f[2] >> 4) | (f[3] << 6));
        o[4] = static_cast<uint8_t>(f[3] >> 2);
    }
}

// Works on the signature, which is public: early returns are fine.
int32_t ring_unpack_hint(ring* h, const uint8_t* in) {
    uint16_t e[kFields];
    for (int g = 0; g < kFields / 4; ++g) {
        const uint8_t* b = in + 5 * g;
        e[4 * g + 0] = static_cast<uint16_t>((b[0] | (b[1] << 8)) & 0x3FF);
        e[4 * g + 1] = static_cast<uint16_t>(((b[1] >> 2) | (b[2] << 6)) & 0x3FF);
        e[4 * g + 2] = static_cast<uint16_t>(((b[2] >> 4) | (b[3] << 4)) & 0x3FF);
        e[4 * g + 3] = static_cast<uint16_t>(((b[3] >> 6) | (b[4] << 2)) & 0x3FF);
    }
    int prev = 0;
    for (int j = 0; j < TAMOK_K; ++j) {
        for (int i = 0; i < TAMOK_N; ++i) h->x[j].coeffs[i] = 0;
        const int c = e[TAMOK_SIGN_OMEGA + j];
        if (c > TAMOK_SIGN_OMEGA || c < prev) return -1;
        for (int k = prev; k < c; ++k) {
            if (k > prev && e[k] <= e[k - 1]) return -1;
            h->x[j].coeffs[e[k]] = 1;
        }
        prev = c;
    }
    for (int k = prev; k < TAMOK_SIGN_OMEGA; ++k) {
        if (e[k] != 0) return -1;
    }
    return 0;
}

}  // namespace tamok::TAMOK_SET_NS
