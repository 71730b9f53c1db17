// SPDX-License-Identifier: Apache-2.0 OR MIT
// Ring packing: poly j at byte j * 128 * w, round trips for every width.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "encode/ring_pack.h"

namespace tamok::TAMOK_SET_NS {
namespace {

// Packs a random ring at each width from 1 to 31, compares every 128 * w byte slice with poly_pack
// of the matching poly, then unpacks the whole buffer and expects the original coefficients.
TEST(RingPack, PolysBackToBackAndRoundTripEveryWidth) {
    std::mt19937_64 rng(5);
    for (uint32_t w = 1; w <= 31; ++w) {
        SCOPED_TRACE(w);
        // The full signed w-bit range, since values outside it would wrap and not round-trip; w =
        // 1 allows just -1 and 0.
        std::uniform_int_distribution<int32_t> d(-(int32_t{1} << (w - 1)), (int32_t{1} << (w - 1)) - 1);
        ring a;
        for (auto& p : a.x)
            for (auto& c : p.coeffs) c = d(rng);
        std::vector<uint8_t> bytes(TAMOK_K * 128u * w);
        ring_pack(bytes.data(), &a, w);
        for (int j = 0; j < TAMOK_K; ++j) {
            std::vector<uint8_t> one(128u * w);
            poly_pack(one.data(), &a.x[j], w);
            ASSERT_TRUE(std::equal(one.begin(), one.end(), bytes.begin() + j * 128 * static_cast<long>(w)));
        }
        ring back;
        ring_unpack(&back, bytes.data(), w);
        for (int j = 0; j < TAMOK_K; ++j)
            for (int i = 0; i < TAMOK_N; ++i) ASSERT_EQ(back.x[j].coeffs[i], a.x[j].coeffs[i]);
    }
}

}  // namespace
}  // namespace tamok::TAMOK_SET_NS
