// SPDX-License-Identifier: Apache-2.0 OR MIT
// Single-poly kernels modulo each prime and the CRT of one poly, each on the
// portable and (where this CPU runs it) the AVX2 backend in the same run:
// <kernel>/<prime>/<backend>.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "arith/crt.h"
#include "arith/ntt.h"
#include "arith/ternary_mul.h"
#include "bench/backends.h"
#include "native/api.h"

namespace tamok {
namespace {

// Times the single-poly kernels by calling them through a backend on fixed pseudo-random inputs
// built before the timed loop. The initialiser of registered runs as the program starts and
// crosses both primes with the backends available on this CPU, handing each pair to the bm_
// functions as pointers. The CRT is crossed with the backends alone, since one call takes a
// residue poly for either prime. The ternary product bypasses the backend table: it is passed as a
// plain function and measured at several weights.
struct Prime {
    const char* name;
    int32_t p, pinv, scale;
    const int32_t* zetas;
};
// The bm_ functions receive pointers to these entries and use them after registration has
// finished, so the table needs static storage.
constexpr Prime kPrimes[2] = {
    {"p1", TAMOK_NTT_P1, TAMOK_NTT_NEG_P1_INV, TAMOK_NTT_INV_SCALE1, tamok_sign_zetas1},
    {"p2", TAMOK_NTT_P2, TAMOK_NTT_NEG_P2_INV, TAMOK_NTT_INV_SCALE2, tamok_sign_zetas2},
};

// Deterministic residues in [-p, p).
poly residues(int32_t p, uint32_t seed) {
    poly a;
    uint32_t x = seed;
    for (int32_t& c : a.coeffs) {
        // Unsigned arithmetic wraps modulo 2^32, so a given seed yields the same sequence on any
        // platform.
        x = x * 1664525u + 1013904223u;
        // 2p must fit int32_t. With p = 4096, x % 8192 is 0..8191 and the subtraction moves it to
        // -4096..4095.
        c = static_cast<int32_t>(x % static_cast<uint32_t>(2 * p)) - p;
    }
    return a;
}

// The transforms keep their output in the accepted input range, so they run
// repeatedly on the same poly.
void bm_ntt(benchmark::State& st, const native::backend* be, const Prime* pr) {
    poly a = residues(pr->p, 1);
    for (auto _ : st) {
        be->ntt(&a, pr->p, pr->pinv, pr->zetas);
        benchmark::ClobberMemory();
    }
}

void bm_invntt(benchmark::State& st, const native::backend* be, const Prime* pr) {
    poly a = residues(pr->p, 2);
    for (auto _ : st) {
        be->invntt(&a, pr->p, pr->pinv, pr->scale, pr->zetas);
        benchmark::ClobberMemory();
    }
}

void bm_basemul(benchmark::State& st, const native::backend* be, const Prime* pr) {
    const poly a = residues(pr->p, 3), b = residues(pr->p, 4);
    poly c;
    for (auto _ : st) {
        be->basemul(&c, &a, &b, pr->p, pr->pinv);
        benchmark::ClobberMemory();
    }
}

void bm_mul_acc(benchmark::State& st, const native::backend* be, const Prime* pr) {
    const poly a = residues(pr->p, 3), b = residues(pr->p, 4);
    poly acc = residues(pr->p, 5);
    for (auto _ : st) {
        be->mul_acc(&acc, &a, &b, pr->p, pr->pinv);
        benchmark::ClobberMemory();
    }
}

void bm_crt(benchmark::State& st, const native::backend* be) {
    const poly a = residues(TAMOK_NTT_P1, 5), b = residues(TAMOK_NTT_P2, 6);
    poly r;
    for (auto _ : st) {
        be->crt(&r, &a, &b);
        benchmark::ClobberMemory();
    }
}

// The support of a ternary poly of tau nonzero coefficients (the challenge
// weights of the three sets), half of them -1.
ternary_support support_of_weight(int tau) {
    poly c{};
    for (int t = 0; t < tau; ++t) c.coeffs[(t * 389 + 7) % TAMOK_N] = (t & 1) ? -1 : 1;
    ternary_support s;
    ternary_support_of(&s, &c);
    return s;
}

// The product with such a poly.
void bm_ternary(benchmark::State& st, const native::backend* be, int tau) {
    const ternary_support s = support_of_weight(tau);
    const poly x = residues(4096, 7);
    poly r;
    for (auto _ : st) {
        ternary_detail::mul(*be, &r, s, &x);
        benchmark::ClobberMemory();
    }
}

// The rows alone from the operand form a key keeps, on 32-bit words or on
// 16-bit ones (for products within int16_t).
void bm_rows(benchmark::State& st, const native::backend* be, int tau, bool narrow) {
    const ternary_support s = support_of_weight(tau);
    const poly x = residues(256, 7);
    ternary_operand o;
    ternary_operand16 o16;
    ternary_operand_of(&o, &x);
    ternary_operand_of(&o16, &x);
    poly r;
    for (auto _ : st) {
        if (narrow) {
            be->ternary_rows16(r.coeffs, s, o16.ext);
        } else {
            be->ternary_rows(r.coeffs, s, o.ext);
        }
        benchmark::ClobberMemory();
    }
}

const bool registered = [] {
    for (int tau : {16, 36}) {
        const std::string t = "/tau" + std::to_string(tau);
        for (const native::backend* be : bench::tables_with_own(&native::backend::ternary_rows)) {
            benchmark::RegisterBenchmark(("ternary_rows" + t + "/" + be->name).c_str(), bm_rows, be, tau, false);
        }
        for (const native::backend* be : bench::tables_with_own(&native::backend::ternary_rows16)) {
            benchmark::RegisterBenchmark(("ternary_rows16" + t + "/" + be->name).c_str(), bm_rows, be, tau, true);
        }
    }
    for (int tau : {16, 36, 87}) {
        const std::string t = "/tau" + std::to_string(tau);
        for (const native::backend* be : bench::tables_with_own(&native::backend::ternary_rows)) {
            benchmark::RegisterBenchmark(("poly_mul_ternary" + t + "/" + be->name).c_str(), bm_ternary, be, tau);
        }
    }
    const std::vector<const native::backend*> backends = bench::tables_with_own(&native::backend::ntt);
    for (const Prime& pr : kPrimes) {
        for (const native::backend* be : backends) {
            const std::string tail = std::string("/") + pr.name + "/" + be->name;
            benchmark::RegisterBenchmark(("poly_ntt32" + tail).c_str(), bm_ntt, be, &pr);
            benchmark::RegisterBenchmark(("poly_invntt32" + tail).c_str(), bm_invntt, be, &pr);
            benchmark::RegisterBenchmark(("poly_basemul32" + tail).c_str(), bm_basemul, be, &pr);
            benchmark::RegisterBenchmark(("poly_mul_acc32" + tail).c_str(), bm_mul_acc, be, &pr);
        }
    }
    for (const native::backend* be : backends)
        benchmark::RegisterBenchmark((std::string("poly_crt/") + be->name).c_str(), bm_crt, be);
    return true;
}();

}  // namespace
}  // namespace tamok
