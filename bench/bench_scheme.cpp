// SPDX-License-Identifier: Apache-2.0 OR MIT
// Key generation, signing and verification of one set, one-shot and with
// prepared keys; compiled once per set into the same benchmark program.
//
// Signing takes a different number of attempts for each message, so every
// iteration signs a fresh message (and each repetition starts from its own
// generator state), and the per-signature times are reported as mean,
// median and 99th percentile beside the mean attempts per signature. The
// label says which kernels ran: run once as is and once with
// TAMOK_SIGN_PORTABLE=1 to compare (./dev.sh bench runs every choice).
//
// Beside the measured times stands kernel_us: the kernel calls of one
// operation (counted by the wrappers of kernel_tally.cpp; ntt, invntt, sm3_1
// for single-lane SM3 blocks, sm3_x8 for lane steps (sm3_x16 for 16-lane
// steps, sm3_x32 for 32-lane digest steps with AVX-512) and rows (rows16 on
// 16-bit words) for the rows of the products with the challenge are shown)
// times each
// kernel's cost measured in the same process. glue_pct = 100 (mean_us /
// kernel_us - 1) is the share of the glue between the kernels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench/kernel_tally.h"
#include "params/set.h"
#include "tamok/sign_sets.hpp"

namespace {

namespace api = tamok::TAMOK_SET_NS::counting;
using namespace tamok::TAMOK_SET_NS;

#define TAMOK_STR2(x) #x
#define TAMOK_STR(x) TAMOK_STR2(x)
const std::string kSet = TAMOK_STR(TAMOK_SET_NS);

std::string kernels() { return tamok::bench::kernels(); }

struct fixture {
    std::vector<uint8_t> pk = std::vector<uint8_t>(TAMOK_SIGN_PK_LEN);
    std::vector<uint8_t> sk = std::vector<uint8_t>(TAMOK_SIGN_SK_LEN);
    std::vector<uint8_t> sn = std::vector<uint8_t>(TAMOK_SIGN_SIG_LEN);
    uint64_t pk_len = 0, sk_len = 0, sn_len = 0;
    fixture() {
        static uint8_t repetition = 0;  // a new generator state for every repetition
        const uint8_t seed[32] = {7, repetition++};  // benchmark input only
        init_random_number(&drng_algorithm, seed, sizeof seed);
        api::sig_keygen(pk.data(), &pk_len, sk.data(), &sk_len);
    }
};

// The message of iteration i: its first bytes are the iteration number.
void fresh_message(std::vector<uint8_t>& m, uint64_t i) {
    uint8_t counter[8];
    for (int b = 0; b < 8; ++b) counter[b] = static_cast<uint8_t>(i >> (8 * b));
    std::memcpy(m.data(), counter, std::min(m.size(), sizeof counter));
}

// Times one call per iteration and reports their distribution in µs.
template <class Call>
void timed_loop(benchmark::State& state, Call&& call) {
    namespace tb = tamok::bench;
    std::vector<double> us;
    us.reserve(1 << 16);
    uint64_t i = 0;
    const tb::tally before = tb::snapshot();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        call(i++);
        const auto stop = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
    }
    const tb::tally after = tb::snapshot();
    if (us.empty()) return;
    if (tb::tally_linked()) {
        double calls[tb::k_kernels];
        state.counters["kernel_us"] = tb::kernel_us(before, after, us.size(), calls);
        state.counters["ntt"] = calls[tb::k_ntt];
        state.counters["invntt"] = calls[tb::k_invntt] + calls[tb::k_invntt_unscaled];
        state.counters["sm3_1"] = calls[tb::k_compress];
        state.counters["sm3_x8"] = calls[tb::k_compress_x8];
        if (calls[tb::k_compress_x16] > 0) state.counters["sm3_x16"] = calls[tb::k_compress_x16];
        if (calls[tb::k_compress_x32] > 0) state.counters["sm3_x32"] = calls[tb::k_compress_x32];
        state.counters["rows"] = calls[tb::k_ternary_rows];
        if (calls[tb::k_ternary_rows16] > 0) state.counters["rows16"] = calls[tb::k_ternary_rows16];
    }
    std::sort(us.begin(), us.end());
    double sum = 0;
    for (double v : us) sum += v;
    const double mean = sum / static_cast<double>(us.size());
    state.counters["mean_us"] = mean;
    if (tb::tally_linked()) {
        const double kernel = state.counters["kernel_us"];
        if (kernel > 0) state.counters["glue_pct"] = 100.0 * (mean / kernel - 1.0);
    }
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    state.SetLabel(kernels());
}

void keygen(benchmark::State& state) {
    fixture f;
    timed_loop(state, [&](uint64_t) {
        api::sig_keygen(f.pk.data(), &f.pk_len, f.sk.data(), &f.sk_len);
        benchmark::DoNotOptimize(f.pk.data());
    });
}

template <bool Prepared>
void sign(benchmark::State& state) {
    fixture f;
    std::vector<uint8_t> m(static_cast<size_t>(state.range(0)), 0x5A);
    api::sig_prepared_sk* psk = Prepared ? api::sig_prepare_sk(f.sk.data(), f.sk_len) : nullptr;
    uint8_t rnd[64] = {};
    const int32_t rounds_before = api::num_rounds;
    timed_loop(state, [&](uint64_t i) {
        fresh_message(m, i);
        if constexpr (Prepared) {
            rnd[0] = static_cast<uint8_t>(i);
            api::sig_sign_prepared(psk, m.data(), m.size(), rnd, sizeof rnd, f.sn.data(), &f.sn_len);
        } else {
            api::sig_sign(f.sk.data(), f.sk_len, m.data(), m.size(), f.sn.data(), &f.sn_len);
        }
        benchmark::DoNotOptimize(f.sn.data());
    });
    state.counters["attempts"] =
        static_cast<double>(api::num_rounds - rounds_before) / static_cast<double>(state.iterations());
    api::sig_free_prepared_sk(psk);
}

template <bool Prepared>
void verify(benchmark::State& state) {
    fixture f;
    const std::vector<uint8_t> m(static_cast<size_t>(state.range(0)), 0x5A);
    api::sig_sign(f.sk.data(), f.sk_len, m.data(), m.size(), f.sn.data(), &f.sn_len);
    api::sig_prepared_pk* ppk = Prepared ? api::sig_prepare_pk(f.pk.data(), f.pk_len) : nullptr;
    timed_loop(state, [&](uint64_t) {
        if constexpr (Prepared) {
            benchmark::DoNotOptimize(api::sig_verify_prepared(ppk, f.sn.data(), f.sn_len, m.data(), m.size()));
        } else {
            benchmark::DoNotOptimize(api::sig_verify(f.pk.data(), f.pk_len, f.sn.data(), f.sn_len, m.data(), m.size()));
        }
    });
    api::sig_free_prepared_pk(ppk);
}

void prepare_pk(benchmark::State& state) {
    fixture f;
    timed_loop(state, [&](uint64_t) { api::sig_free_prepared_pk(api::sig_prepare_pk(f.pk.data(), f.pk_len)); });
}

void prepare_sk(benchmark::State& state) {
    fixture f;
    timed_loop(state, [&](uint64_t) { api::sig_free_prepared_sk(api::sig_prepare_sk(f.sk.data(), f.sk_len)); });
}

const bool registered = [] {
    auto us = benchmark::kMicrosecond;
    tamok::bench::add_kernels_context();
    benchmark::RegisterBenchmark(("sig_keygen/" + kSet).c_str(), keygen)->Unit(us);
    benchmark::RegisterBenchmark(("sig_sign/" + kSet).c_str(), sign<false>)->Arg(32)->Arg(1 << 20)->Unit(us);
    benchmark::RegisterBenchmark(("sig_sign_prepared/" + kSet).c_str(), sign<true>)->Arg(32)->Unit(us);
    benchmark::RegisterBenchmark(("sig_verify/" + kSet).c_str(), verify<false>)->Arg(32)->Arg(1 << 20)->Unit(us);
    benchmark::RegisterBenchmark(("sig_verify_prepared/" + kSet).c_str(), verify<true>)->Arg(32)->Unit(us);
    benchmark::RegisterBenchmark(("sig_prepare_pk/" + kSet).c_str(), prepare_pk)->Unit(us);
    benchmark::RegisterBenchmark(("sig_prepare_sk/" + kSet).c_str(), prepare_sk)->Unit(us);
    return true;
}();

}  // namespace
