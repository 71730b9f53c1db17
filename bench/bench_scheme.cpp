// sig_keygen, sig_sign (32-byte and 1 MiB messages) and sig_verify for one
// set; compiled once per set into the same benchmark program.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "params/set.h"
#include "tamok/sign.hpp"

namespace {

namespace api = tamok::TAMOK_SET_NS::counting;
using namespace tamok::TAMOK_SET_NS;

#define TAMOK_STR2(x) #x
#define TAMOK_STR(x) TAMOK_STR2(x)
const std::string kSet = TAMOK_STR(TAMOK_SET_NS);

struct fixture {
    std::vector<uint8_t> pk = std::vector<uint8_t>(TAMOK_SIGN_PK_LEN);
    std::vector<uint8_t> sk = std::vector<uint8_t>(TAMOK_SIGN_SK_LEN);
    std::vector<uint8_t> sn = std::vector<uint8_t>(TAMOK_SIGN_SIG_LEN);
    uint64_t pk_len = 0, sk_len = 0, sn_len = 0;
    fixture() {
        const uint8_t seed[32] = {7};  // benchmark input only
        init_random_number(&drng_algorithm, seed, sizeof seed);
        api::sig_keygen(pk.data(), &pk_len, sk.data(), &sk_len);
    }
};

void keygen(benchmark::State& state) {
    fixture f;
    for (auto _ : state) {
        api::sig_keygen(f.pk.data(), &f.pk_len, f.sk.data(), &f.sk_len);
        benchmark::DoNotOptimize(f.pk.data());
    }
}

void sign(benchmark::State& state) {
    fixture f;
    const std::vector<uint8_t> m(static_cast<size_t>(state.range(0)), 0x5A);
    const int32_t rounds_before = api::num_rounds;
    for (auto _ : state) {
        api::sig_sign(f.sk.data(), f.sk_len, m.data(), m.size(), f.sn.data(), &f.sn_len);
        benchmark::DoNotOptimize(f.sn.data());
    }
    state.counters["attempts"] =
        static_cast<double>(api::num_rounds - rounds_before) / static_cast<double>(state.iterations());
}

void verify(benchmark::State& state) {
    fixture f;
    const std::vector<uint8_t> m(static_cast<size_t>(state.range(0)), 0x5A);
    api::sig_sign(f.sk.data(), f.sk_len, m.data(), m.size(), f.sn.data(), &f.sn_len);
    for (auto _ : state) {
        benchmark::DoNotOptimize(api::sig_verify(f.pk.data(), f.pk_len, f.sn.data(), f.sn_len, m.data(), m.size()));
    }
}

const bool registered = [] {
    benchmark::RegisterBenchmark(("sig_keygen/" + kSet).c_str(), keygen)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("sig_sign/" + kSet).c_str(), sign)
        ->Arg(32)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("sig_verify/" + kSet).c_str(), verify)
        ->Arg(32)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace
