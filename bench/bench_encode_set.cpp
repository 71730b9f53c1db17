// SPDX-License-Identifier: Apache-2.0 OR MIT
// Samplers, the challenge and the hint decoder of one set (compiled per set;
// names carry the set).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/backends.h"
#include "encode/challenge.h"
#include "encode/hint.h"
#include "encode/testing.h"
#include "encode/uniform.h"
#include "hash/sm3x8.h"

namespace tamok::TAMOK_SET_NS {
namespace {

// Two macro levels, since # does not expand its operand: the outer one replaces TAMOK_SET_NS by
// the set's namespace name first, and a single level would yield the text "TAMOK_SET_NS" for every
// set.
#define TAMOK_BENCH_STR2(x) #x
#define TAMOK_BENCH_STR(x) TAMOK_BENCH_STR2(x)
// Must stay above registered: both are dynamically initialised in order of definition, and the
// names built there begin with kSet.
const std::string kSet = TAMOK_BENCH_STR(TAMOK_SET_NS);

// Fixed bytes, so that runs compare: 11, 48, 85, ... modulo 256. As 37 is odd, the first 256 bytes
// all differ.
std::vector<uint8_t> seed_of(size_t n) {
    std::vector<uint8_t> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<uint8_t>(i * 37 + 11);
    return s;
}

// The sampler on the portable backend beside the dispatched one.
enum class Sampler { kPublicX4, kSecretX4, kSecret };

void bm_sampler_on(benchmark::State& st, Sampler which, bool portable, int bits, int seed_len) {
    const native::backend& be = portable ? native::portable() : native::active();
    const std::vector<uint8_t> seed = seed_of(static_cast<size_t>(seed_len));
    ring r;
    for (auto _ : st) {
        switch (which) {
            case Sampler::kPublicX4:
                uniform_detail::ring_uniform_x4(be, &r, bits, seed.data(), seed_len, false);
                break;
            case Sampler::kSecretX4:
                uniform_detail::ring_uniform_x4(be, &r, bits, seed.data(), seed_len, true);
                break;
            case Sampler::kSecret:
                uniform_detail::ring_uniform_whole(be, &r, bits, seed.data(), seed_len);
                break;
        }
        // Lets the address of r escape, so that ClobberMemory must count it as read and the
        // sampler's stores cannot be dropped.
        benchmark::DoNotOptimize(&r);
        benchmark::ClobberMemory();
    }
    // The benchmark's name says only "dispatched"; the label tells which table that was on this
    // CPU.
    st.SetLabel(be.name);
}

void bm_ball(benchmark::State& st) {
    std::vector<uint8_t> seed = seed_of(TAMOK_SIGN_CTILDE_LEN);
    poly c;
    uint8_t n = 0;
    for (auto _ : st) {
        // A new seed on each pass, so that the branches taken do not settle on one challenge; n
        // wraps from 255 to 0, which gives 256 seeds in turn.
        seed[0] = n++;
        benchmark::DoNotOptimize(poly_sampleInBall(&c, seed.data()));
        benchmark::ClobberMemory();
    }
}

void bm_unpack_hint(benchmark::State& st) {
    ring h{};
    // A full-weight hint spread over the polys.
    for (int k = 0; k < TAMOK_SIGN_OMEGA; ++k) h.x[k % TAMOK_K].coeffs[(k * 13) % TAMOK_N] = 1;
    // Packed once, outside the timed loop: each pass decodes the same bytes.
    std::vector<uint8_t> bytes(static_cast<size_t>(kParams.hint_bytes));
    ring_pack_hint(bytes.data(), &h);
    ring out;
    for (auto _ : st) {
        benchmark::DoNotOptimize(ring_unpack_hint(&out, bytes.data()));
        benchmark::ClobberMemory();
    }
}

// Packing a hint of typical weight (OMEGA / 2), as signing does once: a
// different one each time, in turn from a few dozen random ones, so that the
// branch predictor cannot learn the places.
void bm_pack_hint(benchmark::State& st) {
    constexpr int kHints = 31;
    std::vector<ring> hints(kHints);
    std::mt19937 rng(7);
    for (ring& h : hints) {
        h = ring{};
        // k advances only when a zero coefficient is set, so a position drawn twice is drawn again
        // and each hint holds exactly OMEGA / 2 ones.
        for (int k = 0; k < TAMOK_SIGN_OMEGA / 2;) {
            int32_t& c = h.x[rng() % TAMOK_K].coeffs[rng() % TAMOK_N];
            if (c == 0) c = 1, ++k;
        }
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(kParams.hint_bytes));
    int next = 0;
    for (auto _ : st) {
        ring_pack_hint(bytes.data(), &hints[static_cast<size_t>(next)]);
        // Cycles without a division in the timed loop: 29 is followed by 30, and 30 by 0.
        next = next + 1 == kHints ? 0 : next + 1;
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
}

// The hinted w1 packer of one table at the set's widths: w alone, as a
// signer's commitment, and w - (c t1 << shift) with hints, as a verifier's.
void bm_pack_hinted_w1(benchmark::State& st, const native::backend* be, bool verifier) {
    // The fixed seed gives each table, and both forms, the same operands.
    std::mt19937 rng(5);
    poly w, v, h;
    for (int i = 0; i < TAMOK_N; ++i) {
        // Centred: 0 maps to -2^23 and 2^24 - 1 to 2^23 - 1. Below, v lies in [-1024, 1023] and
        // about one coefficient in 16 carries a hint.
        w.coeffs[i] = static_cast<int32_t>(rng() % (1u << 24)) - (1 << 23);
        v.coeffs[i] = static_cast<int32_t>(rng() % 2048) - 1024;
        h.coeffs[i] = rng() % 16 == 0 ? 1 : 0;
    }
    // Null v and h select the plain form; the two are null together or not at all.
    const poly* vp = verifier ? &v : nullptr;
    const poly* hp = verifier ? &h : nullptr;
    constexpr int32_t d = TAMOK_SIGN_LOG_GAMMA2 + 1;
    std::vector<uint8_t> out(static_cast<size_t>(kParams.poly_w1_bytes));
    for (auto _ : st) {
        // A kernel returns false when it does not do the packing, and the portable packer then
        // does it. The time reported under that table's name is in that case the portable packer's
        // plus the declined call.
        if (!be->pack_hinted_w1(out.data(), &w, vp, kParams.t1_shift, hp, d, TAMOK_SIGN_W1_BITS)) {
            hint_detail::pack_hinted_w1_portable(out.data(), &w, vp, kParams.t1_shift, hp, d, TAMOK_SIGN_W1_BITS);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

// Its initialiser runs during static initialisation, which registers the benchmarks before main
// runs them; the value itself only gives the lambda something to initialise.
const bool registered = [] {
    for (const native::backend* be : bench::tables_with_own(&native::backend::pack_hinted_w1)) {
        for (const bool verifier : {false, true}) {
            benchmark::RegisterBenchmark(
                (kSet + "/pack_hinted_w1/" + (verifier ? "hinted/" : "plain/") + be->name).c_str(),
                bm_pack_hinted_w1, be, verifier);
        }
    }
    // Each sampler as "<set>/<name>/<bits>/<portable|dispatched>".
    struct Case {
        const char* name;
        Sampler which;
        // bits is the coefficient width handed to the sampler, seed_len the seed's length in
        // bytes.
        int bits, seed_len;
    };
    const Case cases[] = {{"ring_uniform_public_x4", Sampler::kPublicX4, 24, TAMOK_SIGN_SEED_LEN},
                          {"ring_uniform_secret", Sampler::kSecret, TAMOK_SIGN_ETA_BITS, 128},
                          {"ring_uniform_secret_x4", Sampler::kSecretX4, TAMOK_SIGN_LOG_GAMMA1 + 1, 129}};
    for (const Case& c : cases) {
        // Where the dispatched table is the portable one, both entries time the same code and
        // carry the same label.
        for (const bool portable : {true, false}) {
            benchmark::RegisterBenchmark((kSet + "/" + c.name + "/" + std::to_string(c.bits) +
                                          (portable ? "/portable" : "/dispatched"))
                                             .c_str(),
                                         bm_sampler_on, c.which, portable, c.bits, c.seed_len);
        }
    }
    benchmark::RegisterBenchmark((kSet + "/poly_sampleInBall").c_str(), bm_ball);
    benchmark::RegisterBenchmark((kSet + "/ring_unpack_hint").c_str(), bm_unpack_hint);
    benchmark::RegisterBenchmark((kSet + "/ring_pack_hint").c_str(), bm_pack_hint);
    return true;
}();

}  // namespace
}  // namespace tamok::TAMOK_SET_NS
