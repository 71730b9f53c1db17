// SPDX-License-Identifier: Apache-2.0 OR MIT
// Counts of the kernel calls a benchmark makes, and what they cost.
//
// Linked into the scheme benchmark, it runs the library on a copy of the
// chosen table (native/api.h) whose entries count the call (the SM3
// compressions by blocks, a lane step by its blocks per lane) before running
// the chosen table's kernel. kernel_us() multiplies the counts by each
// kernel's cost, measured once in the same process on the backend it runs,
// so that beside the measured time of an operation stands the time its
// kernels alone take; the rest is the glue between them.
#pragma once

#include <cstdint>
#include <string>

namespace tamok::bench {

enum kernel : int {
    k_ntt,
    k_invntt,
    k_invntt_unscaled,  // inverse transforms without the final factor
    k_basemul,
    k_add,
    k_sub,
    k_final_reduce,
    k_twist,
    k_mul_acc,
    k_crt,
    k_compress,     // single-lane SM3 blocks
    k_compress_x8,  // lane steps (one block in every lane)
    k_compress_x16, // 16-lane steps (AVX2: two sets of eight; AVX-512: zmm)
    k_compress_x32, // 32-lane digest steps (AVX-512: two sets of sixteen)
    k_ternary_rows, // rows of a product with the challenge (TAU per product)
    k_ternary_rows16, // the same on 16-bit words
    k_kernels
};

struct tally {
    uint64_t n[k_kernels] = {};
};

// The counts so far.
tally snapshot();
// The microseconds the kernels counted in (after - before) take per
// operation, over ops operations; calls[k] receives the calls per operation.
double kernel_us(const tally& before, const tally& after, uint64_t ops, double* calls = nullptr);
// The cost of one call of kernel k in ns on the running backend (measured at
// the first call).
double kernel_ns(int k);
// Whether the counting table is the one the library runs (the counts are
// meaningful).
bool tally_linked();

// The kernels that run: the name of the chosen table.
std::string kernels();
// Adds "kernels: ..." to the benchmark context, once however often called.
void add_kernels_context();

}  // namespace tamok::bench
