// SPDX-License-Identifier: Apache-2.0 OR MIT
// Primitive self-test: checks the arithmetic, packing, sampling and rounding
// kernels of one parameter set against slow reference computations, on inputs
// drawn from the generator seeded with a fixed entropy input. Every run of a
// build therefore sees the same inputs. The first failed check aborts through
// assert; a complete run prints "Success!".
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "arith/crt.h"
#include "arith/ntt.h"
#include "arith/polyops.h"
#include "arith/ring_mul.h"
#include "arith/ring_testing.h"
#include "arith/testing.h"
#include "encode/challenge.h"
#include "encode/hint.h"
#include "encode/pack.h"
#include "encode/ring_pack.h"
#include "encode/rounding.h"
#include "encode/uniform.h"
#include "params/set.h"
#include "platform/binary_output.h"
#include "tamok/sign.h"

#ifdef NDEBUG
#error "primcheck checks with assert: build it without NDEBUG"
#endif

using namespace tamok;
using namespace tamok::TAMOK_SET_NS;

namespace {

constexpr int kIterations = 100;

// Width of the largest packed ring: K polys of 1024 coefficients at 24 bits.
constexpr int kMaxPackedBytes = TAMOK_K * 128 * 24;
constexpr int kHintBytes = (TAMOK_SIGN_OMEGA + TAMOK_K) * 10 / 8;

const uint8_t kEntropy[32] = {
    0x5a, 0x1e, 0x93, 0x07, 0xc4, 0x6b, 0x2f, 0xd8, 0x41, 0xee, 0x70, 0x0b, 0x9c, 0x35, 0xa2, 0x66,
    0x13, 0xf9, 0x84, 0x5d, 0x2a, 0xc7, 0x60, 0xb1, 0x0e, 0x77, 0xd3, 0x48, 0x9f, 0x24, 0xeb, 0x86,
};

// Scratch of the reference products and the shared byte buffers. The work
// rings of each test are static locals of that test: all data of the run live
// in static storage, nothing is allocated per iteration.
uint32_t acc[TAMOK_N], term[TAMOK_N];
int64_t acc64[TAMOK_N];
uint8_t buf[kMaxPackedBytes];
uint8_t seed[TAMOK_SIGN_CTILDE_LEN > 64 ? TAMOK_SIGN_CTILDE_LEN : 64];

// One 32-bit draw of the generator, read as a little-endian signed integer,
// so that every host tests the same inputs.
int32_t random_u() {
    uint8_t bytes[4];
    get_random_number(&drng_algorithm, bytes, 32);
    const uint32_t u = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                       uint32_t{bytes[3]} << 24;
    return static_cast<int32_t>(u);
}

void random_seed(uint64_t bits) { get_random_number(&drng_algorithm, seed, bits); }

// Negacyclic schoolbook product modulo p: out = a * b in Z_p[x]/(x^1024 + 1),
// each coefficient in (-p, p). Every term is reduced once; 1024 reduced terms
// sum to below 2^40, so the accumulators cannot overflow.
template <int32_t P>
void schoolbook_mod(poly* out, const poly* a, const poly* b) {
    for (int k = 0; k < TAMOK_N; ++k) acc64[k] = 0;
    for (int l = 0; l < TAMOK_N; ++l) {
        const int64_t al = a->coeffs[l];
        for (int m = 0; m < TAMOK_N - l; ++m) acc64[l + m] += (al * b->coeffs[m]) % P;
        for (int m = TAMOK_N - l; m < TAMOK_N; ++m) acc64[l + m - TAMOK_N] -= (al * b->coeffs[m]) % P;
    }
    for (int k = 0; k < TAMOK_N; ++k) out->coeffs[k] = static_cast<int32_t>(acc64[k] % P);
}

// Negacyclic schoolbook product modulo 2^24, added to out. Worked in wrapping
// 32-bit arithmetic: the low 24 bits of every sum and product are those of the
// exact integer computation, and only they are compared.
void schoolbook_pow2(uint32_t* out, const poly* a, const poly* b) {
    for (int l = 0; l < TAMOK_N; ++l) {
        const uint32_t al = static_cast<uint32_t>(a->coeffs[l]);
        for (int m = 0; m < TAMOK_N - l; ++m) out[l + m] += al * static_cast<uint32_t>(b->coeffs[m]);
        for (int m = TAMOK_N - l; m < TAMOK_N; ++m)
            out[l + m - TAMOK_N] -= al * static_cast<uint32_t>(b->coeffs[m]);
    }
}

void to_unsigned_residue(poly* a, int32_t p) {
    for (int k = 0; k < TAMOK_N; ++k) {
        int32_t v = a->coeffs[k] % p;
        if (v < 0) v += p;
        a->coeffs[k] = v;
    }
}

// h = a * b in Z[x, y]/(x^1024 + 1, y^K - (x + 2)), low 24 bits of every coefficient.
void reference_ring_mul(ring* out, const ring* a, const ring* b) {
    for (int j = 0; j < TAMOK_K; ++j) {
        for (int k = 0; k < TAMOK_N; ++k) acc[k] = 0;
        for (int c = 0; c < TAMOK_K; ++c) {
            const int ai = (j - c + TAMOK_K) % TAMOK_K;
            if (c <= j) {
                schoolbook_pow2(acc, &a->x[ai], &b->x[c]);
            } else {
                // The term wrapped past y^K = x + 2: multiply it by 2 + x (x^1024 = -1).
                for (int k = 0; k < TAMOK_N; ++k) term[k] = 0;
                schoolbook_pow2(term, &a->x[ai], &b->x[c]);
                acc[0] += 2 * term[0] - term[TAMOK_N - 1];
                for (int k = 1; k < TAMOK_N; ++k) acc[k] += 2 * term[k] + term[k - 1];
            }
        }
        for (int k = 0; k < TAMOK_N; ++k) out->x[j].coeffs[k] = static_cast<int32_t>(acc[k] & 0xFFFFFF);
    }
}

// One product modulo P: schoolbook reference against transform, pointwise
// product and inverse transform.
template <int32_t P>
void poly_mul32_one_prime(int32_t pinv, int32_t scale, const int32_t* zetas) {
    static poly a, b, hs, hp;
    for (int k = 0; k < TAMOK_N; ++k) {
        a.coeffs[k] = random_u() % P;
        b.coeffs[k] = random_u() % P;
    }
    schoolbook_mod<P>(&hs, &a, &b);
    poly_ntt32(&a, P, pinv, zetas);
    poly_ntt32(&b, P, pinv, zetas);
    poly_basemul32(&hp, &a, &b, P, pinv);
    poly_invntt32(&hp, P, pinv, scale, zetas);
    to_unsigned_residue(&hs, P);
    to_unsigned_residue(&hp, P);
    assert(!memcmp(hs.coeffs, hp.coeffs, TAMOK_N << 2));
}

}  // namespace

// The tests stand outside the anonymous namespace so that assertion reports
// name them plainly.

static void test_crt() {
    // The modulus of crt, the product of the two NTT primes.
    constexpr int64_t modulus = static_cast<int64_t>(TAMOK_NTT_P1) * TAMOK_NTT_P2;
    for (int it = 0; it < kIterations; ++it) {
        const int32_t lo = random_u();
        const int32_t hi = random_u();
        const int64_t x = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32) |
                                               static_cast<uint32_t>(lo));
        int64_t y = x % modulus;
        if (y > (modulus - 1) / 2) y -= modulus;
        if (y < -(modulus - 1) / 2 + 1) y += modulus;
        const int64_t z = crt(static_cast<int32_t>(y % TAMOK_NTT_P1), static_cast<int32_t>(y % TAMOK_NTT_P2));
        assert(y <= (modulus-1)/2);
        assert(y >= -(modulus-1)/2+1);
        assert(z <= (modulus-1)/2);
        assert(z >= -(modulus-1)/2+1);
        assert(z == y);
    }
    std::printf("crt tests complete\n");
}

static void test_poly_mul32() {
    for (int it = 0; it < kIterations; ++it) {
        poly_mul32_one_prime<TAMOK_NTT_P1>(TAMOK_NTT_NEG_P1_INV, TAMOK_NTT_INV_SCALE1, tamok_sign_zetas1);
        poly_mul32_one_prime<TAMOK_NTT_P2>(TAMOK_NTT_NEG_P2_INV, TAMOK_NTT_INV_SCALE2, tamok_sign_zetas2);
    }
    std::printf("poly_mul32 tests complete\n");
}

static void test_ring_mul32() {
    static ring a, b, a_copy, b_copy, r, rc, h;
    for (int it = 0; it < kIterations; ++it) {
        for (int j = 0; j < TAMOK_K; ++j) {
            for (int k = 0; k < TAMOK_N; ++k) {
                int32_t v = random_u() % (1 << 24);
                if (v < -(1 << 23)) v += 1 << 24;
                if (v >= (1 << 23)) v -= 1 << 24;
                a.x[j].coeffs[k] = v;
                assert(a.x[j].coeffs[k] >= -(TAMOK_SIGN_Q>>1));
                assert(a.x[j].coeffs[k] < TAMOK_SIGN_Q>>1);
                b.x[j].coeffs[k] = random_u() % (1 << TAMOK_SIGN_LOG_GAMMA1);
            }
        }
        a_copy = a;
        b_copy = b;
        for (int j = 0; j < TAMOK_K; ++j) {
            for (int k = 0; k < TAMOK_N; ++k) {
                r.x[j].coeffs[k] = 1;
                rc.x[j].coeffs[k] = 0;
            }
        }
        reference_ring_mul(&h, &a, &b);
        ring_mul32x2(&r, &a, &b);
        ring_mul32x2(&rc, &b_copy, &a_copy);
        assert(!memcmp(&r, &rc, TAMOK_K*(TAMOK_N << 2)));
        for (int j = 0; j < TAMOK_K; ++j) {
            for (int k = 0; k < TAMOK_N; ++k) {
                assert(r.x[j].coeffs[k] >= -(TAMOK_SIGN_Q>>1));
                assert(r.x[j].coeffs[k] < TAMOK_SIGN_Q>>1);
            }
        }
        for (int j = 0; j < TAMOK_K; ++j) {
            for (int k = 0; k < TAMOK_N; ++k) {
                r.x[j].coeffs[k] &= 0xFFFFFF;
                if (h.x[j].coeffs[k] != r.x[j].coeffs[k])
                    std::printf("%d %d %d %d\n", j, k, h.x[j].coeffs[k], r.x[j].coeffs[k]);
            }
        }
        assert(!memcmp(&r, &h, TAMOK_K*(TAMOK_N << 2)));
    }
    std::printf("ring_mul32 tests complete\n");
}

static void test_packing() {
    static ring rc1, rc2;
    for (int it = 0; it < kIterations; ++it) {
        for (int width = 1; width <= 24; ++width) {
            const int32_t q = 1 << width;
            for (int j = 0; j < TAMOK_K; ++j) {
                for (int k = 0; k < TAMOK_N; ++k) {
                    const int32_t t = ((random_u() % q) + q) % q;
                    rc1.x[j].coeffs[k] = q / 2 - 1 - t;
                }
            }
            ring_pack(buf, &rc1, static_cast<uint32_t>(width));
            ring_unpack(&rc2, buf, static_cast<uint32_t>(width));
            assert(!memcmp(&rc1, &rc2, TAMOK_K*(TAMOK_N << 2)));
        }
    }
    std::printf("packing tests complete\n");
}

static void test_uniform() {
    static ring r;
    for (int it = 0; it < kIterations; ++it) {
        for (int width = 1; width <= 24; ++width) {
            const int32_t q = 1 << width;
            random_seed(512);
            ring_uniform_secret(&r, width, seed, 64);
            for (int j = 0; j < TAMOK_K; ++j) {
                for (int k = 0; k < TAMOK_N; ++k) {
                    assert(r.x[j].coeffs[k] >= -(q >> 1));
                    assert(r.x[j].coeffs[k] <= (q >> 1)-1);
                }
            }
        }
    }
    std::printf("uniform tests complete\n");
}

static void test_w1() {
    static ring r, w;
    static poly r0, r1;
    const int32_t q = 1 << TAMOK_SIGN_W1_BITS;
    for (int it = 0; it < kIterations; ++it) {
        random_seed(512);
        ring_uniform_secret(&r, 24, seed, 64);
        ring_w1(buf, &r);
        ring_unpack(&w, buf, TAMOK_SIGN_W1_BITS);
        for (int j = 0; j < TAMOK_K; ++j) {
            poly_power2round(&r0, &r1, &r.x[j], TAMOK_SIGN_LOG_GAMMA2 + 1);
            poly_reduce_pow2(&r0, &r0, TAMOK_SIGN_LOG_GAMMA2 + 1);
            poly_reduce_pow2(&r1, &r1, TAMOK_SIGN_W1_BITS);
            for (int k = 0; k < TAMOK_N; ++k) {
                assert(w.x[j].coeffs[k] >= -(q >> 1));
                assert(w.x[j].coeffs[k] <= (q >> 1)-1);
                assert(w.x[j].coeffs[k] == r1.coeffs[k]);
                assert(r.x[j].coeffs[k] >= -(TAMOK_SIGN_Q >> 1));
                assert(r.x[j].coeffs[k] <= (TAMOK_SIGN_Q >> 1)-1);
                assert((r.x[j].coeffs[k] & (TAMOK_SIGN_Q-1)) == ((r0.coeffs[k] + (r1.coeffs[k] << (TAMOK_SIGN_LOG_GAMMA2+1))) & (TAMOK_SIGN_Q-1)));
            }
        }
    }
    std::printf("w1 tests complete\n");
}

static void test_sampleInBall() {
    static poly c;
    for (int it = 0; it < kIterations; ++it) {
        random_seed(8 * TAMOK_SIGN_CTILDE_LEN);
        (void)poly_sampleInBall(&c, seed);
        int ctr = 0;
        for (int i = 0; i < TAMOK_N; ++i) {
            if (c.coeffs[i] != 0) {
                assert((c.coeffs[i] == 1) || (c.coeffs[i] == -1));
                ++ctr;
            }
        }
        assert(ctr == TAMOK_SIGN_TAU);
    }
    std::printf("sampleInBall tests complete\n");
}

static void test_poly_reduce_pow2() {
    static poly f, r;
    for (int it = 0; it < kIterations; ++it) {
        for (int width = 1; width <= 24; ++width) {
            const int32_t q = 1 << width;
            for (int k = 0; k < TAMOK_N; ++k) f.coeffs[k] = random_u();
            poly_reduce_pow2(&r, &f, width);
            for (int i = 0; i < TAMOK_N; ++i) {
                assert((((r.coeffs[i] % q) + q) % q) == (((f.coeffs[i] % q) + q) % q));
                assert(r.coeffs[i] >= -(q >> 1));
                assert(r.coeffs[i] <= (q >> 1)-1);
            }
        }
    }
    std::printf("poly_reduce_pow2 tests complete\n");
}

static void test_power2round() {
    static ring r, r0, r1;
    for (int it = 0; it < kIterations; ++it) {
        random_seed(512);
        ring_uniform_secret(&r, TAMOK_SIGN_LOG_P, seed, 64);
        for (int j = 0; j < TAMOK_K; ++j) {
            poly_power2round(&r0.x[j], &r1.x[j], &r.x[j], TAMOK_SIGN_D);
            for (int k = 0; k < TAMOK_N; ++k) {
                assert((r.x[j].coeffs[k] & (TAMOK_SIGN_P-1)) == ((r0.x[j].coeffs[k] + (r1.x[j].coeffs[k] << TAMOK_SIGN_D)) & (TAMOK_SIGN_P-1)));
            }
        }
    }
    std::printf("power2round tests complete\n");
}

static void test_pack_hint() {
    static ring h0, h1;
    static uint8_t packed[kHintBytes];
    for (int it = 0; it < kIterations; ++it) {
        std::memset(&h0, 0, sizeof h0);
        std::memset(&h1, 0, sizeof h1);
        for (int j = 0; j < TAMOK_K; ++j) {
            h0.x[j].coeffs[0] = 1;
            h0.x[j].coeffs[256] = 1;
            h0.x[j].coeffs[512] = 1;
        }
        ring_pack_hint(packed, &h0);
        (void)ring_unpack_hint(&h1, packed);
        assert(!memcmp(h0.x, h1.x, TAMOK_K*(TAMOK_N << 2)));
    }
    std::printf("pack_hint tests complete\n");
}

int main() {
    tamok::platform::binary_stdout();
    tamok::platform::line_buffered_stdout();
    init_random_number(&drng_algorithm, kEntropy, 32);
    test_crt();
    test_poly_mul32();
    test_ring_mul32();
    test_packing();
    test_uniform();
    test_w1();
    test_sampleInBall();
    test_poly_reduce_pow2();
    test_power2round();
    test_pack_hint();
    std::printf("Success!\n");
    return 0;
}
