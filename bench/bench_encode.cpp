// SPDX-License-Identifier: Apache-2.0 OR MIT
// Packing and unpacking at the scheme's widths: dispatching path beside the
// generic accumulator loop at the same width.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "encode/pack.h"
#include "encode/pack_internal.h"

namespace {

using tamok::poly;

// Measures packing and unpacking of one poly at the widths in kDedicatedWidths, with the
// dispatching call and the generic loop as separate rows. The generator is seeded with the width,
// so the four rows of a width work on the same coefficients. Inputs are prepared before the timed
// loop.
poly random_poly(uint32_t w) {
    std::mt19937 rng(w);
    poly p;
    // Covers the signed w-bit range: w = 4 maps 0..15 to -8..7. w must be 1 to 31 for both shifts
    // to be defined.
    for (auto& c : p.coeffs) c = static_cast<int32_t>(rng() % (1u << w)) - (1 << (w - 1));
    return p;
}

void bm_pack(benchmark::State& st, uint32_t w, bool generic) {
    const poly a = random_poly(w);
    // 1024 coefficients of w bits take 1024 w / 8 = 128 w bytes, with no partial byte at any
    // width.
    std::vector<uint8_t> out(128u * w);
    for (auto _ : st) {
        if (generic) {
            tamok::pack_detail::pack_generic(out.data(), a.coeffs, tamok::TAMOK_N, w);
        } else {
            tamok::poly_pack(out.data(), &a, w);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Counts coefficients, not bytes, so rates compare directly across widths.
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * tamok::TAMOK_N);
}

void bm_unpack(benchmark::State& st, uint32_t w, bool generic) {
    const poly a = random_poly(w);
    std::vector<uint8_t> in(128u * w);
    // Both variants decode bytes written by poly_pack, so the generic row relies on the two
    // sharing one layout.
    tamok::poly_pack(in.data(), &a, w);
    poly out;
    for (auto _ : st) {
        if (generic) {
            tamok::pack_detail::unpack_generic(out.coeffs, tamok::TAMOK_N, in.data(), w);
        } else {
            tamok::poly_unpack(&out, in.data(), w);
        }
        benchmark::DoNotOptimize(out.coeffs);
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * tamok::TAMOK_N);
}

const bool registered = [] {
    for (uint32_t w : tamok::pack_detail::kDedicatedWidths) {
        const std::string ws = "/w" + std::to_string(w);
        benchmark::RegisterBenchmark(("poly_pack" + ws).c_str(), bm_pack, w, false);
        benchmark::RegisterBenchmark(("poly_pack_generic" + ws).c_str(), bm_pack, w, true);
        benchmark::RegisterBenchmark(("poly_unpack" + ws).c_str(), bm_unpack, w, false);
        benchmark::RegisterBenchmark(("poly_unpack_generic" + ws).c_str(), bm_unpack, w, true);
    }
    return true;
}();

}  // namespace
