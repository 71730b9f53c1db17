// Ring products of one set (compiled per set; names carry the set).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "arith/ring_mul.h"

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

void bm_ring_mul32x2(benchmark::State& st) {
    const auto a = operand(1, 24), b = operand(2, 22);
    auto r = std::make_unique<ring>();
    for (auto _ : st) {
        ring_mul32x2(r.get(), a.get(), b.get());
        benchmark::ClobberMemory();
    }
}

// As signing uses it: a fresh copy of the public element's transform per call.
void bm_ring_mul_invntt32x2(benchmark::State& st) {
    const auto a = operand(3, 24), b = operand(4, 22);
    auto ah = std::make_unique<ring32x2>(), bh = std::make_unique<ring32x2>(),
         copy = std::make_unique<ring32x2>();
    ring_ntt32x2(ah.get(), a.get());
    ring_ntt32x2(bh.get(), b.get());
    auto r = std::make_unique<ring>();
    for (auto _ : st) {
        *copy = *ah;
        ring_mul_invntt32x2(r.get(), copy.get(), bh.get());
        benchmark::ClobberMemory();
    }
}

const bool registered = [] {
    benchmark::RegisterBenchmark(("ring_mul32x2/" + kSet).c_str(), bm_ring_mul32x2);
    benchmark::RegisterBenchmark(("ring_mul_invntt32x2/" + kSet).c_str(), bm_ring_mul_invntt32x2);
    return true;
}();

}  // namespace
}  // namespace tamok::TAMOK_SET_NS
