// SPDX-License-Identifier: Apache-2.0 OR MIT
// The counting wrappers and the cost of each kernel.
#include "bench/kernel_tally.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include "arith/backend.h"
#include "arith/ntt.h"
#include "arith/ternary_mul.h"
#include "native/x86_64/avx512/ternary.h"
#include "platform/cpu.h"
#include "utils/sm3x8.h"

namespace tamok::bench {
namespace {

// Benchmarks run on one thread. Relaxed atomics keep the counters well
// defined should a library thread call a kernel; a load and a store instead
// of a locked add keep the wrappers from adding a bus lock per kernel call
// to the times they stand beside (counts from concurrent callers may then be
// lost, which a benchmark on one thread never sees).
std::atomic<uint64_t> counts[k_kernels];
std::atomic<bool> linked{false};

inline void bump(kernel k, uint64_t by) {
    linked.store(true, std::memory_order_relaxed);
    counts[k].store(counts[k].load(std::memory_order_relaxed) + by, std::memory_order_relaxed);
}

}  // namespace
}  // namespace tamok::bench

using tamok::poly;
namespace tb = tamok::bench;

// One wrapper shape per kernel kind; the wrapped names come from the list.
#define TAMOK_TALLY_SHAPE_ntt(sym)                                                              \
    void __real_##sym(poly*, int32_t, int32_t, const int32_t*);                                \
    void __wrap_##sym(poly* a, int32_t p, int32_t pinv, const int32_t* z) {                   \
        tb::bump(tb::k_ntt, 1);                                                                 \
        __real_##sym(a, p, pinv, z);                                                            \
    }
#define TAMOK_TALLY_SHAPE_invntt(sym)                                                           \
    void __real_##sym(poly*, int32_t, int32_t, int32_t, const int32_t*);                       \
    void __wrap_##sym(poly* a, int32_t p, int32_t pinv, int32_t s, const int32_t* z) {        \
        tb::bump(tb::k_invntt, 1);                                                              \
        __real_##sym(a, p, pinv, s, z);                                                         \
    }
#define TAMOK_TALLY_SHAPE_invntt_unscaled(sym)                                                  \
    void __real_##sym(poly*, int32_t, int32_t, const int32_t*);                                \
    void __wrap_##sym(poly* a, int32_t p, int32_t pinv, const int32_t* z) {                   \
        tb::bump(tb::k_invntt_unscaled, 1);                                                     \
        __real_##sym(a, p, pinv, z);                                                            \
    }
#define TAMOK_TALLY_MUL(kind, sym)                                                              \
    void __real_##sym(poly*, const poly*, const poly*, int32_t, int32_t);                      \
    void __wrap_##sym(poly* c, const poly* a, const poly* b, int32_t p, int32_t pinv) {       \
        tb::bump(tb::k_##kind, 1);                                                              \
        __real_##sym(c, a, b, p, pinv);                                                         \
    }
#define TAMOK_TALLY_SHAPE_basemul(sym) TAMOK_TALLY_MUL(basemul, sym)
#define TAMOK_TALLY_SHAPE_mul_acc(sym) TAMOK_TALLY_MUL(mul_acc, sym)
#define TAMOK_TALLY_ADD(kind, sym)                                                              \
    void __real_##sym(poly*, const poly*, const poly*, int32_t);                               \
    void __wrap_##sym(poly* c, const poly* a, const poly* b, int32_t p) {                     \
        tb::bump(tb::k_##kind, 1);                                                              \
        __real_##sym(c, a, b, p);                                                               \
    }
#define TAMOK_TALLY_SHAPE_add(sym) TAMOK_TALLY_ADD(add, sym)
#define TAMOK_TALLY_SHAPE_sub(sym) TAMOK_TALLY_ADD(sub, sym)
#define TAMOK_TALLY_SHAPE_final_reduce(sym)                                                     \
    void __real_##sym(poly*, int32_t);                                                          \
    void __wrap_##sym(poly* a, int32_t p) {                                                     \
        tb::bump(tb::k_final_reduce, 1);                                                        \
        __real_##sym(a, p);                                                                     \
    }
#define TAMOK_TALLY_SHAPE_twist(sym)                                                            \
    void __real_##sym(poly*, const int32_t*, int32_t, int32_t);                                \
    void __wrap_##sym(poly* x, const int32_t* t, int32_t p, int32_t pinv) {                   \
        tb::bump(tb::k_twist, 1);                                                               \
        __real_##sym(x, t, p, pinv);                                                            \
    }
#define TAMOK_TALLY_SHAPE_crt(sym)                                                              \
    void __real_##sym(poly*, const poly*, const poly*);                                        \
    void __wrap_##sym(poly* r, const poly* a, const poly* b) {                                 \
        tb::bump(tb::k_crt, 1);                                                                 \
        __real_##sym(r, a, b);                                                                  \
    }
#define TAMOK_TALLY_SHAPE_compress(sym)                                                         \
    void __real_##sym(uint32_t*, const uint8_t*, uint64_t);                                    \
    void __wrap_##sym(uint32_t* st, const uint8_t* b, uint64_t n) {                            \
        tb::bump(tb::k_compress, n);                                                            \
        __real_##sym(st, b, n);                                                                 \
    }
#define TAMOK_TALLY_SHAPE_compress_x8(sym)                                                      \
    void __real_##sym(uint32_t (*)[8], const uint8_t* const*, int, uint64_t);                  \
    void __wrap_##sym(uint32_t (*st)[8], const uint8_t* const* b, int lanes, uint64_t n) {     \
        tb::bump(tb::k_compress_x8, n);                                                         \
        __real_##sym(st, b, lanes, n);                                                          \
    }
#define TAMOK_TALLY_SHAPE_ternary_rows(sym)                                                     \
    void __real_##sym(int32_t*, const tamok::ternary_support&, const int32_t*);                \
    void __wrap_##sym(int32_t* r, const tamok::ternary_support& c, const int32_t* ext) {       \
        tb::bump(tb::k_ternary_rows, static_cast<uint64_t>(c.plus + c.minus));                  \
        __real_##sym(r, c, ext);                                                                \
    }

#define TAMOK_TALLY_SHAPE_compress_digests(sym)                                                 \
    void __real_##sym(const uint32_t* const*, const uint8_t* const*, int, uint64_t, uint8_t* const*); \
    void __wrap_##sym(const uint32_t* const* h0, const uint8_t* const* b, int lanes, uint64_t n,      \
                      uint8_t* const* d) {                                                              \
        tb::bump(lanes > 8 ? tb::k_compress_x16 : tb::k_compress_x8, n);                                \
        __real_##sym(h0, b, lanes, n, d);                                                               \
    }
#define TAMOK_TALLY_SHAPE_compress_digests_x32(sym)                                             \
    void __real_##sym(const uint32_t* const*, const uint8_t* const*, int, uint64_t, uint8_t* const*); \
    void __wrap_##sym(const uint32_t* const* h0, const uint8_t* const* b, int lanes, uint64_t n,      \
                      uint8_t* const* d) {                                                              \
        tb::bump(lanes > 16 ? tb::k_compress_x32 : lanes > 8 ? tb::k_compress_x16 : tb::k_compress_x8, n); \
        __real_##sym(h0, b, lanes, n, d);                                                               \
    }
#define TAMOK_TALLY_SHAPE_compress_x16(sym)                                                     \
    void __real_##sym(uint32_t (*)[8], const uint8_t* const*, int, uint64_t);                  \
    void __wrap_##sym(uint32_t (*st)[8], const uint8_t* const* b, int lanes, uint64_t n) {     \
        tb::bump(tb::k_compress_x16, n);                                                        \
        __real_##sym(st, b, lanes, n);                                                          \
    }

extern "C" {
#define TAMOK_TALLY(kind, sym) TAMOK_TALLY_SHAPE_##kind(sym)
#if TAMOK_HAVE_AVX2
#define TAMOK_TALLY_AVX2(kind, sym) TAMOK_TALLY_SHAPE_##kind(sym)
#else
#define TAMOK_TALLY_AVX2(kind, sym)
#endif
#if TAMOK_HAVE_AVX512
#define TAMOK_TALLY_AVX512(kind, sym) TAMOK_TALLY_SHAPE_##kind(sym)
#else
#define TAMOK_TALLY_AVX512(kind, sym)
#endif
#include "bench/kernel_tally_list.h"
}

namespace tamok::bench {

std::string kernels() { return std::string(arith::active().name) + "/" + sm3::backend().name; }

void add_kernels_context() {
    static const bool added = [] {
        benchmark::AddCustomContext("kernels", kernels());
        return true;
    }();
    (void)added;
}

tally snapshot() {
    tally t;
    for (int k = 0; k < k_kernels; ++k) t.n[k] = counts[k].load(std::memory_order_relaxed);
    return t;
}

bool tally_linked() {
    // One NTT through the table reaches a wrapper if they are linked.
    if (!linked.load()) {
        poly a{};
        arith::active().ntt(&a, TAMOK_NTT_P1, TAMOK_NTT_NEG_P1_INV, tamok_sign_zetas1);
    }
    return linked.load();
}

namespace {

using rows_fn = void (*)(int32_t*, const ternary_support&, const int32_t*);
rows_fn ternary_rows_vector() {
#if TAMOK_HAVE_AVX512
    if (cpu::use_avx512()) return avx512::ternary_rows;
#endif
#if TAMOK_HAVE_AVX2
    return ternary_detail::mul_rows_avx2;
#else
    return ternary_detail::mul_rows_portable;
#endif
}

// ns per call of fn, the median of 25 batches (warm caches, as inside an
// operation where the same polys are reused). The median rather than the
// fastest batch: on a machine shared with other jobs the operations beside
// it are slowed as much as a typical batch, not as little as the best one.
template <class Fn>
double time_ns(Fn&& fn) {
    constexpr int kBatch = 200;
    constexpr int kBatches = 25;
    double ns[kBatches];
    for (double& t : ns) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) fn();
        const auto t1 = std::chrono::steady_clock::now();
        t = std::chrono::duration<double, std::nano>(t1 - t0).count() / kBatch;
    }
    std::nth_element(ns, ns + kBatches / 2, ns + kBatches);
    return ns[kBatches / 2];
}

double measure(int k) {
    const tally saved = snapshot();
    const arith::backend& be = arith::active();
    const sm3::Backend& hb = sm3::backend();
    static poly a, b, c;
    for (int i = 0; i < TAMOK_N; ++i) {
        a.coeffs[i] = (i * 7919) % 2001 - 1000;
        b.coeffs[i] = (i * 104729) % 2001 - 1000;
    }
    const int32_t p = TAMOK_NTT_P1, pinv = TAMOK_NTT_NEG_P1_INV;
    alignas(64) static uint8_t blocks[32][64];
    uint32_t st[32][8] = {};
    const uint8_t* bp[32];
    const uint32_t* h0[32];
    uint8_t digests[32][32];
    uint8_t* dp[32];
    for (int l = 0; l < 32; ++l) bp[l] = blocks[l], h0[l] = st[l], dp[l] = digests[l];
    double ns = 0;
    switch (k) {
        case k_ntt: ns = time_ns([&] { c = a; be.ntt(&c, p, pinv, tamok_sign_zetas1); }) - time_ns([&] { c = a; }); break;
        case k_invntt:
            ns = time_ns([&] { c = a; be.invntt(&c, p, pinv, TAMOK_NTT_INV_SCALE1, tamok_sign_zetas1); }) -
                 time_ns([&] { c = a; });
            break;
        case k_invntt_unscaled:
            ns = time_ns([&] { c = a; be.invntt_unscaled(&c, p, pinv, tamok_sign_zetas1); }) -
                 time_ns([&] { c = a; });
            break;
        case k_basemul: ns = time_ns([&] { be.basemul(&c, &a, &b, p, pinv); }); break;
        case k_add: ns = time_ns([&] { be.add(&c, &a, &b, p); }); break;
        case k_sub: ns = time_ns([&] { be.sub(&c, &a, &b, p); }); break;
        case k_final_reduce: ns = time_ns([&] { c = a; be.final_reduce(&c, p); }) - time_ns([&] { c = a; }); break;
        case k_twist: ns = time_ns([&] { c = a; be.twist(&c, a.coeffs, p, pinv); }) - time_ns([&] { c = a; }); break;
        case k_mul_acc: ns = time_ns([&] { c = a; be.mul_acc(&c, &a, &b, p, pinv); }) - time_ns([&] { c = a; }); break;
        case k_crt: ns = time_ns([&] { be.crt(&c, &a, &b); }); break;
        case k_compress: ns = time_ns([&] { hb.compress(st[0], blocks[0], 1); }); break;
        case k_compress_x8: ns = time_ns([&] { hb.compress_x8(st, bp, 8, 1); }); break;
        case k_compress_x16:
            if (hb.compress_x16 != nullptr) ns = time_ns([&] { hb.compress_x16(st, bp, 16, 1); });
            break;
        case k_compress_x32:
            if (hb.compress_digests_x32 != nullptr) ns = time_ns([&] { hb.compress_digests_x32(h0, bp, 32, 1, dp); });
            break;
        case k_ternary_rows: {
            // Per row, from a product of set B's weight through the kernel
            // the running backend dispatches to.
            constexpr int kRows = 36;
            poly cc{};
            for (int t = 0; t < kRows; ++t) cc.coeffs[(t * 389 + 7) % TAMOK_N] = (t & 1) ? -1 : 1;
            static ternary_support s;
            ternary_support_of(&s, &cc);
            static int32_t ext[2 * TAMOK_N];
            const auto rows = cpu::use_avx2() ? ternary_rows_vector() : ternary_detail::mul_rows_portable;
            ns = time_ns([&] { rows(c.coeffs, s, ext); }) / kRows;
            break;
        }
        default: break;
    }
    // The measurement's own calls are not the operation's.
    for (int i = 0; i < k_kernels; ++i) counts[i].store(saved.n[i], std::memory_order_relaxed);
    return std::max(ns, 0.0);
}

}  // namespace

double kernel_ns(int k) {
    static double cost[k_kernels];
    static bool done[k_kernels];
    if (!done[k]) {
        cost[k] = measure(k);
        done[k] = true;
    }
    return cost[k];
}

double kernel_us(const tally& before, const tally& after, uint64_t ops, double* calls) {
    if (ops == 0) return 0;
    double ns = 0;
    for (int k = 0; k < k_kernels; ++k) {
        const double per_op = static_cast<double>(after.n[k] - before.n[k]) / static_cast<double>(ops);
        if (calls != nullptr) calls[k] = per_op;
        if (per_op > 0) ns += per_op * kernel_ns(k);
    }
    return ns / 1000.0;
}

}  // namespace tamok::bench
