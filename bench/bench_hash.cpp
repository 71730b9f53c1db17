// SM3 (block function and long messages, beside OpenSSL's SM3), pseudoXOF at
// the sizes the samplers and the signer use, and the generator.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

#include "utils/auxfunc.h"

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

std::vector<uint8_t> filled(std::size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t x = 0x12345678u;
    for (auto& b : v) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return v;
}

void BM_Sm3Compress64B(benchmark::State& state) {
    const auto block = filled(64);
    uint32_t h[8];
    for (int i = 0; i < 8; ++i) h[i] = tamok::kSm3Iv[static_cast<std::size_t>(i)];
    for (auto _ : state) {
        tamok::sm3_bit_compress(h, block.data(), 1);
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 64);
}
BENCHMARK(BM_Sm3Compress64B);

void BM_Sm3_1MiB(benchmark::State& state) {
    const auto msg = filled(kMiB);
    uint8_t d[32];
    for (auto _ : state) {
        tamok::sm3_bit(msg.data(), 8 * uint64_t{kMiB}, d);
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kMiB));
}
BENCHMARK(BM_Sm3_1MiB);

void BM_OpenSslSm3_1MiB(benchmark::State& state) {
    const auto msg = filled(kMiB);
    uint8_t d[32];
    unsigned int len = 0;
    const EVP_MD* md = EVP_sm3();
    for (auto _ : state) {
        EVP_Digest(msg.data(), msg.size(), d, &len, md, nullptr);
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kMiB));
}
BENCHMARK(BM_OpenSslSm3_1MiB);

// Arguments: input bytes, output bits. 66 B -> 6144 bits and 131 B -> 5632
// bits are sampler calls; 1 MiB -> 1024 bits is the message digest of signing.
void BM_PseudoXof(benchmark::State& state) {
    const auto in = filled(static_cast<std::size_t>(state.range(0)));
    const auto out_bits = static_cast<uint64_t>(state.range(1));
    std::vector<uint8_t> out((out_bits + 7) / 8);
    for (auto _ : state) {
        pseudoXOF(out_bits, in.data(), 8 * uint64_t{in.size()}, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_PseudoXof)->Args({66, 6144})->Args({131, 5632})->Args({1 << 20, 1024});

void BM_Generator512(benchmark::State& state) {
    drng_state st{};
    const auto seed = filled(32);
    init_random_number(&st, seed.data(), seed.size());
    uint8_t out[64];
    for (auto _ : state) {
        get_random_number(&st, out, 512);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Generator512);

}  // namespace
