// SPDX-License-Identifier: Apache-2.0 OR MIT
// The counting table and the cost of each kernel.
#include "bench/kernel_tally.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <tuple>
#include <type_traits>

#include "arith/ntt.h"
#include "arith/ternary_mul.h"
#include "native/api.h"
#include "native/testing.h"

namespace tamok::bench {
namespace {

// Benchmarks run on one thread. Relaxed atomics keep the counters well
// defined should a library thread call a kernel; a load and a store instead
// of a locked add keep the wrappers from adding a bus lock per kernel call
// to the times they stand beside (counts from concurrent callers may then be
// lost, which a benchmark on one thread never sees).
std::atomic<uint64_t> counts[k_kernels];

inline void bump(kernel k, uint64_t by) {
    counts[k].store(counts[k].load(std::memory_order_relaxed) + by, std::memory_order_relaxed);
}

// The table the library runs while the tally is linked in: the chosen one
// with each counted entry replaced by a wrapper that counts the call (the
// SM3 compressions by blocks, a lane step by its blocks per lane) and then
// calls the chosen table's entry.
const native::backend& real() {
    static const native::backend& r = native::active();
    return r;
}

// What one call of an entry adds to which count: K is the kernel counted,
// or kDigests (kDigestsWide) for the 16-lane (32-lane) digest kernel, whose
// lane count says which step it is.
constexpr int kDigests = -1, kDigestsWide = -2;
template <int K, class... A>
void count(const A&... a) {
    const auto args = std::forward_as_tuple(a...);
    if constexpr (K == k_compress) {
        bump(k_compress, std::get<2>(args));  // nblocks
    } else if constexpr (K == k_compress_x8 || K == k_compress_x16) {
        bump(static_cast<kernel>(K), std::get<3>(args));  // nblocks per lane
    } else if constexpr (K == kDigests) {
        bump(std::get<2>(args) > 8 ? k_compress_x16 : k_compress_x8, std::get<3>(args));
    } else if constexpr (K == kDigestsWide) {
        const int lanes = std::get<2>(args);
        bump(lanes > 16 ? k_compress_x32 : lanes > 8 ? k_compress_x16 : k_compress_x8, std::get<3>(args));
    } else if constexpr (K == k_ternary_rows || K == k_ternary_rows16) {
        const ternary_support& c = std::get<1>(args);
        bump(static_cast<kernel>(K), static_cast<uint64_t>(c.plus + c.minus));
    } else {
        bump(static_cast<kernel>(K), 1);
    }
}

template <auto Entry, int K, class Fn = std::remove_cvref_t<decltype(real().*Entry)>>
struct counted;
template <auto Entry, int K, class R, class... A>
struct counted<Entry, K, R (*)(A...)> {
    static R call(A... a) {
        count<K>(a...);
        return (real().*Entry)(a...);
    }
};

// Replaces the entry if the table has one (compress_x16, compress_digests
// and compress_digests_x32 may be null).
template <auto Entry, int K>
void wrap(native::backend& t) {
    if (t.*Entry != nullptr) t.*Entry = counted<Entry, K>::call;
}

const native::backend& counting_table() {
    static const native::backend t = [] {
        native::backend w = real();
        using B = native::backend;
        wrap<&B::ntt, k_ntt>(w);
        wrap<&B::invntt, k_invntt>(w);
        wrap<&B::invntt_unscaled, k_invntt_unscaled>(w);
        wrap<&B::basemul, k_basemul>(w);
        wrap<&B::add, k_add>(w);
        wrap<&B::sub, k_sub>(w);
        wrap<&B::final_reduce, k_final_reduce>(w);
        wrap<&B::twist, k_twist>(w);
        wrap<&B::mul_acc, k_mul_acc>(w);
        wrap<&B::crt, k_crt>(w);
        wrap<&B::compress, k_compress>(w);
        wrap<&B::compress_x8, k_compress_x8>(w);
        wrap<&B::compress_x16, k_compress_x16>(w);
        wrap<&B::compress_digests, kDigests>(w);
        wrap<&B::compress_digests_x32, kDigestsWide>(w);
        wrap<&B::ternary_rows, k_ternary_rows>(w);
        wrap<&B::ternary_rows16, k_ternary_rows16>(w);
        return w;
    }();
    return t;
}

// Installed before main (the benchmarks run on one thread afterwards).
const bool installed = [] {
    native::testing::replace_active(counting_table());
    return true;
}();

}  // namespace

std::string kernels() { return real().name; }

void add_kernels_context() {
    // The initialiser of a local static runs once, which matters because the scheme benchmark is
    // compiled once per set and each copy calls this from its own static initialiser.
    static const bool added = [] {
        benchmark::AddCustomContext("kernels", kernels());
        return true;
    }();
    (void)added;
}

// Reads the counters one after another, so the result is one consistent moment only while no
// kernel is running on another thread.
tally snapshot() {
    tally t;
    for (int k = 0; k < k_kernels; ++k) t.n[k] = counts[k].load(std::memory_order_relaxed);
    return t;
}

bool tally_linked() { return installed && &native::active() == &counting_table(); }

namespace {

// ns per call of fn, the median of 25 batches (warm caches, as inside an
// operation where the same polys are reused). The median rather than the
// fastest batch: on a machine shared with other jobs the operations beside
// it are slowed as much as a typical batch, not as little as the best one.
template <class Fn>
double time_ns(Fn&& fn) {
    // 200 calls between two clock readings spread the cost and the coarseness of the clock over
    // the batch; one time_ns() makes 25 * 200 = 5000 calls.
    constexpr int kBatch = 200;
    constexpr int kBatches = 25;
    double ns[kBatches];
    for (double& t : ns) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) fn();
        const auto t1 = std::chrono::steady_clock::now();
        t = std::chrono::duration<double, std::nano>(t1 - t0).count() / kBatch;
    }
    // Only the middle element has to be in its place: index 25 / 2 = 12, the 13th smallest of the
    // 25 batches.
    std::nth_element(ns, ns + kBatches / 2, ns + kBatches);
    return ns[kBatches / 2];
}

double measure(int k) {
    const tally saved = snapshot();
    const native::backend& be = real();
    const native::backend& hb = real();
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
        case k_ternary_rows:
        case k_ternary_rows16: {
            // Per row, from a product of set B's weight through the kernel
            // the running backend dispatches to.
            constexpr int kRows = 36;
            poly cc{};
            for (int t = 0; t < kRows; ++t) cc.coeffs[(t * 389 + 7) % TAMOK_N] = (t & 1) ? -1 : 1;
            static ternary_support s;
            ternary_support_of(&s, &cc);
            if (k == k_ternary_rows) {
                static int32_t ext[2 * TAMOK_N];
                ns = time_ns([&] { be.ternary_rows(c.coeffs, s, ext); }) / kRows;
            } else {
                static int16_t ext16[2 * TAMOK_N];
                ns = time_ns([&] { be.ternary_rows16(c.coeffs, s, ext16); }) / kRows;
            }
            break;
        }
        default: break;
    }
    // The measurement's own calls are not the operation's.
    for (int i = 0; i < k_kernels; ++i) counts[i].store(saved.n[i], std::memory_order_relaxed);
    return std::max(ns, 0.0);
}

}  // namespace

// k indexes both arrays unchecked and must lie from 0 to k_kernels - 1. The flags are plain bools
// without a lock, for use from one thread.
double kernel_ns(int k) {
    static double cost[k_kernels];
    static bool done[k_kernels];
    if (!done[k]) {
        cost[k] = measure(k);
        done[k] = true;
    }
    return cost[k];
}

// With 300 NTT calls over 100 operations, calls[k_ntt] is 3; at 2000 ns each they add 6 µs. calls,
// if given, needs room for k_kernels values, and is left unwritten when ops is 0.
double kernel_us(const tally& before, const tally& after, uint64_t ops, double* calls) {
    if (ops == 0) return 0;
    double ns = 0;
    for (int k = 0; k < k_kernels; ++k) {
        // The counts are unsigned, so before must be the earlier snapshot; swapped arguments would
        // wrap to huge numbers.
        const double per_op = static_cast<double>(after.n[k] - before.n[k]) / static_cast<double>(ops);
        if (calls != nullptr) calls[k] = per_op;
        // A kernel that was not called is not measured either. The first use of a kernel runs its
        // measurement right here, so this belongs after the timed part.
        if (per_op > 0) ns += per_op * kernel_ns(k);
    }
    return ns / 1000.0;
}

}  // namespace tamok::bench
