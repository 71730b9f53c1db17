// SPDX-License-Identifier: Apache-2.0 OR MIT
// The four constant tables of native/types.h: the roots of each prime and the
// transform of x + 2, generated at compile time by the code that reads them.
#include <array>

#include "native/modarith.h"
#include "native/ntt_tables.h"
#include "native/portable/ntt_kernels.h"
#include "native/types.h"

namespace tamok {
namespace {

namespace k = ntt_kernels;
using table = ntt_tables::table;

using ntt_tables::make_zetas;
using ntt_tables::root_2048;

// The roots are primitive 2048-th roots of unity: their 1024-th powers are -1.
static_assert(root_2048(TAMOK_NTT_P1, TAMOK_NTT_GENERATOR1) == 110668061);
static_assert(root_2048(TAMOK_NTT_P2, TAMOK_NTT_GENERATOR2) == 1001574163);
static_assert(modarith::powmod(110668061, 1024, TAMOK_NTT_P1) == TAMOK_NTT_P1 - 1);
static_assert(modarith::powmod(1001574163, 1024, TAMOK_NTT_P2) == TAMOK_NTT_P2 - 1);

// The forward transform of x + 2 in Montgomery form: (2R mod p, R mod p, 0, ...).
constexpr table make_twist(int32_t p, int32_t pinv, const table& zetas) {
    table t{};
    t[0] = static_cast<int32_t>(2 * int64_t{modarith::r_mod(p)} % p);
    t[1] = modarith::r_mod(p);
    k::ntt(t.data(), p, pinv, zetas.data());
    return t;
}

constexpr table kZetas1 = make_zetas(TAMOK_NTT_P1, TAMOK_NTT_GENERATOR1);
constexpr table kZetas2 = make_zetas(TAMOK_NTT_P2, TAMOK_NTT_GENERATOR2);
constexpr table kTwist1 = make_twist(TAMOK_NTT_P1, TAMOK_NTT_NEG_P1_INV, kZetas1);
constexpr table kTwist2 = make_twist(TAMOK_NTT_P2, TAMOK_NTT_NEG_P2_INV, kZetas2);

static_assert(kZetas1[0] == 139260 && kZetas1[1] == 183021898 && kZetas1[2] == 575231866 &&
              kZetas1[3] == 154617429);
static_assert(kZetas2[0] == 172028 && kZetas2[1] == 104206075 && kZetas2[2] == 127780125 &&
              kZetas2[3] == 7184729);
static_assert(kTwist1[0] == 717753203 && kTwist1[1] == -717196163 && kTwist1[2] == -1019463970 &&
              kTwist1[3] == 1020021010);
static_assert(kTwist2[0] == -869803821 && kTwist2[1] == 870491933 && kTwist2[2] == -880356831 &&
              kTwist2[3] == 881044943);

}  // namespace

// The exported tables are plain arrays; their initialisers list the entries
// of the compile-time tables above.
#define TAMOK_E4(T, i) T[(i)], T[(i) + 1], T[(i) + 2], T[(i) + 3]
#define TAMOK_E16(T, i) TAMOK_E4(T, i), TAMOK_E4(T, (i) + 4), TAMOK_E4(T, (i) + 8), TAMOK_E4(T, (i) + 12)
#define TAMOK_E64(T, i) \
    TAMOK_E16(T, i), TAMOK_E16(T, (i) + 16), TAMOK_E16(T, (i) + 32), TAMOK_E16(T, (i) + 48)
#define TAMOK_E256(T, i) \
    TAMOK_E64(T, i), TAMOK_E64(T, (i) + 64), TAMOK_E64(T, (i) + 128), TAMOK_E64(T, (i) + 192)
#define TAMOK_E1024(T) \
    TAMOK_E256(T, 0), TAMOK_E256(T, 256), TAMOK_E256(T, 512), TAMOK_E256(T, 768)

alignas(64) const int32_t tamok_sign_zetas1[TAMOK_N] = {TAMOK_E1024(kZetas1)};
alignas(64) const int32_t tamok_sign_zetas2[TAMOK_N] = {TAMOK_E1024(kZetas2)};
alignas(64) const int32_t precomputed_twist1[TAMOK_N] = {TAMOK_E1024(kTwist1)};
alignas(64) const int32_t precomputed_twist2[TAMOK_N] = {TAMOK_E1024(kTwist2)};

#undef TAMOK_E1024
#undef TAMOK_E256
#undef TAMOK_E64
#undef TAMOK_E16
#undef TAMOK_E4

}  // namespace tamok
