// SPDX-License-Identifier: Apache-2.0 OR MIT
// SM3 (block function and long messages, beside OpenSSL's SM3), pseudoXOF at
// the sizes the samplers and the signer use, and the generator.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

#include "hash/xof.h"
#include "hash/sm3x8.h"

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

// Time per block per lane, the figure to compare between the kernels (an
// inverted rate: seconds per lane-block).
void set_per_block_lane(benchmark::State& state, int64_t lanes) {
    state.counters["per_block_lane"] = benchmark::Counter(
        static_cast<double>(state.iterations() * lanes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// 0 portable, 1 AVX2, 2 AVX-512 (null where the CPU or build has none).
const tamok::native::backend* backend_arg(int64_t i) {
    return i == 0 ? &tamok::native::portable() : tamok::native::find(i == 1 ? "avx2" : "avx512");
}

// Single-lane compression of one block on the portable (0) or AVX2 (1) backend.
void BM_Sm3Compress(benchmark::State& state) {
    const tamok::native::backend* be = backend_arg(state.range(0));
    if (be == nullptr) {
        state.SkipWithError("no AVX2 backend on this CPU or build");
        return;
    }
    const auto block = filled(64);
    uint32_t h[8];
    for (int i = 0; i < 8; ++i) h[i] = tamok::kSm3Iv[static_cast<std::size_t>(i)];
    for (auto _ : state) {
        be->compress(h, block.data(), 1);
        benchmark::DoNotOptimize(h);
    }
    state.SetLabel(be->name);
    set_per_block_lane(state, 1);
}
BENCHMARK(BM_Sm3Compress)->Arg(0)->Arg(1);

// One step of the lane kernel (range(1) lanes, one block each) on the
// portable (0), AVX2 (1) or AVX-512 (2) backend.
void BM_Sm3CompressX8(benchmark::State& state) {
    const tamok::native::backend* be = backend_arg(state.range(0));
    if (be == nullptr) {
        state.SkipWithError("backend not on this CPU or build");
        return;
    }
    const int lanes = static_cast<int>(state.range(1));
    const auto blocks = filled(64 * 8);
    uint32_t h[8][8];
    const uint8_t* p[8];
    for (int l = 0; l < 8; ++l) {
        for (int i = 0; i < 8; ++i) h[l][i] = tamok::kSm3Iv[static_cast<std::size_t>(i)] + static_cast<uint32_t>(l);
        p[l] = blocks.data() + 64 * l;
    }
    for (auto _ : state) {
        be->compress_x8(h, p, lanes, 1);
        benchmark::DoNotOptimize(h);
    }
    state.SetLabel(be->name);
    set_per_block_lane(state, lanes);
}
BENCHMARK(BM_Sm3CompressX8)->ArgsProduct({{0, 1, 2}, {1, 2, 3, 4, 8}});

// One step of the 16-lane kernel of the backend range(0) (AVX2: two sets of
// eight interleaved; AVX-512: zmm), range(1) lanes.
void BM_Sm3CompressX16(benchmark::State& state) {
    const tamok::native::backend* be = backend_arg(state.range(0));
    if (be == nullptr || be->compress_x16 == nullptr) {
        state.SkipWithError("no 16-lane kernel of this backend on this CPU or build");
        return;
    }
    constexpr int L = tamok::sm3::kMaxLanes;
    const int lanes = static_cast<int>(state.range(1));
    const auto blocks = filled(64 * L);
    uint32_t h[L][8];
    const uint8_t* p[L];
    for (int l = 0; l < L; ++l) {
        for (int i = 0; i < 8; ++i) h[l][i] = tamok::kSm3Iv[static_cast<std::size_t>(i)] + static_cast<uint32_t>(l);
        p[l] = blocks.data() + 64 * l;
    }
    for (auto _ : state) {
        be->compress_x16(h, p, lanes, 1);
        benchmark::DoNotOptimize(h);
    }
    state.SetLabel(be->name);
    set_per_block_lane(state, lanes);
}
BENCHMARK(BM_Sm3CompressX16)->ArgsProduct({{1, 2}, {9, 16}});

// One step of the digest kernels of the backend range(0), range(1) lanes:
// compress_digests up to 16 lanes, compress_digests_x32 beyond (AVX-512: two
// sets of sixteen interleaved).
void BM_Sm3Digests(benchmark::State& state) {
    const tamok::native::backend* be = backend_arg(state.range(0));
    const int lanes = static_cast<int>(state.range(1));
    const auto kernel = be == nullptr                        ? nullptr
                        : lanes > tamok::sm3::kMaxLanes ? be->compress_digests_x32
                                                             : be->compress_digests;
    if (kernel == nullptr) {
        state.SkipWithError("no digest kernel of this width for this backend on this CPU or build");
        return;
    }
    constexpr int L = tamok::sm3::kWideLanes;
    const auto blocks = filled(64 * L);
    uint32_t h[L][8];
    const uint32_t* h0[L];
    uint8_t d[L][32];
    uint8_t* out[L];
    const uint8_t* p[L];
    for (int l = 0; l < L; ++l) {
        for (int i = 0; i < 8; ++i) h[l][i] = tamok::kSm3Iv[static_cast<std::size_t>(i)] + static_cast<uint32_t>(l);
        h0[l] = h[l];
        out[l] = d[l];
        p[l] = blocks.data() + 64 * l;
    }
    for (auto _ : state) {
        kernel(h0, p, lanes, 1, out);
        benchmark::DoNotOptimize(d);
    }
    state.SetLabel(be->name);
    set_per_block_lane(state, lanes);
}
BENCHMARK(BM_Sm3Digests)->ArgsProduct({{1, 2}, {16, 32}});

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

// Arguments: input bytes, output bits, backend (0 portable, 1 the dispatched
// one). 66 B -> 6144 bits and 131 B -> 5632 bits are sampler calls; 1 MiB ->
// 1024 bits is the message digest of signing.
void BM_PseudoXof(benchmark::State& state) {
    const auto in = filled(static_cast<std::size_t>(state.range(0)));
    const auto out_bits = static_cast<uint64_t>(state.range(1));
    const tamok::native::backend& be = state.range(2) == 0 ? tamok::native::portable() : tamok::native::active();
    std::vector<uint8_t> out((out_bits + 7) / 8);
    for (auto _ : state) {
        tamok::sm3::xof(be, out_bits, in.data(), 8 * uint64_t{in.size()}, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(be.name);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_PseudoXof)->ArgsProduct({{66}, {512, 1024, 6144}, {0, 1}})->ArgsProduct({{131}, {5632}, {0, 1}})
    ->ArgsProduct({{1 << 20}, {1024}, {0, 1}});

// Eight 66-byte messages to 6144 bits each, the public expansion of two polys.
void BM_PseudoXofX8(benchmark::State& state) {
    const auto in = filled(8 * 66);
    const tamok::native::backend& be = state.range(0) == 0 ? tamok::native::portable() : tamok::native::active();
    std::vector<uint8_t> out(8 * 768);
    const uint8_t* ins[8];
    uint8_t* outs[8];
    for (int m = 0; m < 8; ++m) {
        ins[m] = in.data() + 66 * m;
        outs[m] = out.data() + 768 * m;
    }
    for (auto _ : state) {
        tamok::sm3::xof_x8(be, 8, 6144, ins, 8 * 66, outs);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(be.name);
}
BENCHMARK(BM_PseudoXofX8)->Arg(0)->Arg(1);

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
