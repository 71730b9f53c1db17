// Single-poly kernels modulo each prime, and the CRT of one poly.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "arith/crt.h"
#include "arith/ntt.h"

namespace tamok {
namespace {

struct Prime {
    int32_t p, pinv, scale;
    const int32_t* zetas;
};
constexpr Prime kPrime[2] = {
    {TAMOK_NTT_P1, TAMOK_NTT_NEG_P1_INV, TAMOK_NTT_INV_SCALE1, tamok_sign_zetas1},
    {TAMOK_NTT_P2, TAMOK_NTT_NEG_P2_INV, TAMOK_NTT_INV_SCALE2, tamok_sign_zetas2},
};

// Deterministic residues in [-p, p).
poly residues(int32_t p, uint32_t seed) {
    poly a;
    uint32_t x = seed;
    for (int32_t& c : a.coeffs) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<int32_t>(x % static_cast<uint32_t>(2 * p)) - p;
    }
    return a;
}

// The transforms keep their output in the accepted input range, so they run
// repeatedly on the same poly.
void bm_ntt(benchmark::State& st) {
    const Prime& pr = kPrime[st.range(0)];
    poly a = residues(pr.p, 1);
    for (auto _ : st) {
        poly_ntt32(&a, pr.p, pr.pinv, pr.zetas);
        benchmark::ClobberMemory();
    }
}

void bm_invntt(benchmark::State& st) {
    const Prime& pr = kPrime[st.range(0)];
    poly a = residues(pr.p, 2);
    for (auto _ : st) {
        poly_invntt32(&a, pr.p, pr.pinv, pr.scale, pr.zetas);
        benchmark::ClobberMemory();
    }
}

void bm_basemul(benchmark::State& st) {
    const Prime& pr = kPrime[st.range(0)];
    const poly a = residues(pr.p, 3), b = residues(pr.p, 4);
    poly c;
    for (auto _ : st) {
        poly_basemul32(&c, &a, &b, pr.p, pr.pinv);
        benchmark::ClobberMemory();
    }
}

void bm_poly_crt(benchmark::State& st) {
    const poly a = residues(TAMOK_NTT_P1, 5), b = residues(TAMOK_NTT_P2, 6);
    poly r;
    for (auto _ : st) {
        poly_crt(&r, &a, &b);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(bm_ntt)->Name("poly_ntt32")->ArgName("prime")->Arg(0)->Arg(1);
BENCHMARK(bm_invntt)->Name("poly_invntt32")->ArgName("prime")->Arg(0)->Arg(1);
BENCHMARK(bm_basemul)->Name("poly_basemul32")->ArgName("prime")->Arg(0)->Arg(1);
BENCHMARK(bm_poly_crt)->Name("poly_crt");

}  // namespace
}  // namespace tamok
