// SPDX-License-Identifier: Apache-2.0 OR MIT
// Ring products of one set (compiled per set), each on the portable and (where
// this CPU runs it) the AVX2 backend: <product>/<set>/<backend>.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arith/ring_mul.h"
#include "bench/backends.h"

namespace tamok::TAMOK_SET_NS {
namespace {

#define TAMOK_BENCH_STR2(x) #x
#define TAMOK_BENCH_STR(x) TAMOK_BENCH_STR2(x)
const std::string kSet = TAMOK_BENCH_STR(TAMOK_SET_NS);

// Operands of the sizes the scheme multiplies: a centred modulo 2^24, b below 2^21.
std::unique_ptr<ring> operand(uint32_t seed, int bits) {
    auto r = std::make_unique<ring>();
    uint32_t x = seed;
    for (poly& p : r->x) {
        for (int32_t& c : p.coeffs) {
            x = x * 1664525u + 1013904223u;
            c = static_cast<int32_t>(x >> (32 - bits)) - (1 << (bits - 1));
        }
    }
    return r;
}

// From coefficients (key generation, verification).
void bm_ring_mul32x2(benchmark::State& st, const native::backend* be) {
    const auto a = operand(1, 24), b = operand(2, 22);
    auto r = std::make_unique<ring>();
    for (auto _ : st) {
        ring_mul32x2(*be, r.get(), a.get(), b.get());
        benchmark::ClobberMemory();
    }
}

// From a transform that the product twists in place: a fresh copy per call,
// as signing had to make.
void bm_ring_mul_invntt32x2(benchmark::State& st, const native::backend* be) {
    const auto a = operand(3, 24), b = operand(4, 22);
    auto ah = std::make_unique<ring32x2>(), bh = std::make_unique<ring32x2>(),
         copy = std::make_unique<ring32x2>();
    ring_ntt32x2(*be, ah.get(), a.get());
    ring_ntt32x2(*be, bh.get(), b.get());
    auto r = std::make_unique<ring>();
    for (auto _ : st) {
        *copy = *ah;
        ring_mul_invntt32x2(*be, r.get(), copy.get(), bh.get());
        benchmark::ClobberMemory();
    }
}

// From two transforms left unchanged: no copy.
void bm_ring_mul_transformed32x2(benchmark::State& st, const native::backend* be) {
    const auto a = operand(3, 24), b = operand(4, 22);
    auto ah = std::make_unique<ring32x2>(), bh = std::make_unique<ring32x2>();
    ring_ntt32x2(*be, ah.get(), a.get());
    ring_ntt32x2(*be, bh.get(), b.get());
    auto r = std::make_unique<ring>();
    for (auto _ : st) {
        ring_mul_transformed32x2(*be, r.get(), ah.get(), bh.get());
        benchmark::ClobberMemory();
    }
}

const bool registered = [] {
    for (const native::backend* be : bench::tables_with_own(&native::backend::ntt)) {
        const std::string tail = "/" + kSet + "/" + be->name;
        benchmark::RegisterBenchmark(("ring_mul32x2" + tail).c_str(), bm_ring_mul32x2, be);
        benchmark::RegisterBenchmark(("ring_mul_invntt32x2" + tail).c_str(), bm_ring_mul_invntt32x2, be);
        benchmark::RegisterBenchmark(("ring_mul_transformed32x2" + tail).c_str(), bm_ring_mul_transformed32x2, be);
    }
    return true;
}();

}  // namespace
}  // namespace tamok::TAMOK_SET_NS
