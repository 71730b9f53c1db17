// The ring product with a public operand kept in transform form and a plain
// (possibly secret) one transformed inside, one prime at a time: the
// signer's A * y and the prepared verifier's A * z. Neither operand is
// changed, and the scratch is K + 1 polys (wiped), instead of the 4K polys
// of transforming b under both primes up front and twisting a copy of A.
#include <cstring>

#include "arith/crt_kernel.h"
#include "arith/ntt_kernels.h"
#include "arith/ring_mul.h"
#include "utils/secure_clear.h"

namespace tamok::TAMOK_SET_NS {
namespace {

namespace k = ntt_kernels;
constexpr int K = TAMOK_K;

// acc[i] = cond_reduce(acc[i] + mont_mul(x[i], y[i])): as the in-place product.
inline void mul_acc(int32_t* acc, const int32_t* x, const int32_t* y, int32_t p, int32_t pinv) {
    for (int i = 0; i < TAMOK_N; ++i) acc[i] = k::cond_reduce(acc[i] + k::mont_mul(x[i], y[i], p, pinv), p);
}

// The same with x twisted on the fly: mont_mul(x[i], twist[i]) is exactly the
// value the in-place product stores in x (in (-p, p)), so the sums agree.
inline void mul_acc_twisted(int32_t* acc, const int32_t* x, const int32_t* twist, const int32_t* y, int32_t p,
                            int32_t pinv) {
    for (int i = 0; i < TAMOK_N; ++i) {
        const int32_t xt = k::mont_mul(x[i], twist[i], p, pinv);
        acc[i] = k::cond_reduce(acc[i] + k::mont_mul(xt, y[i], p, pinv), p);
    }
}

struct prime {
    int32_t p, pinv, scale;
    const int32_t* zetas;
    const int32_t* twist;
};
constexpr prime kPrimes[2] = {
    {TAMOK_NTT_P1, TAMOK_NTT_NEG_P1_INV, TAMOK_NTT_INV_SCALE1, tamok_sign_zetas1, precomputed_twist1},
    {TAMOK_NTT_P2, TAMOK_NTT_NEG_P2_INV, TAMOK_NTT_INV_SCALE2, tamok_sign_zetas2, precomputed_twist2},
};

}  // namespace

// Domain: a_hat in [-p, p) of each prime, b in [-2p2, 2p2) with the products
// within TAMOK_RING_MUL_MAX_COEFF.  Range: [-2^23, 2^23 - 1].
void ring_mul_hat32x2(ring* r, const ring32x2* a_hat, const ring* b) {
    poly bt[K];  // b under the current prime
    poly acc;
    for (int q = 0; q < 2; ++q) {
        const prime& pr = kPrimes[q];
        const poly* a = &a_hat->x[q * K];
        for (int j = 0; j < K; ++j) {
            bt[j] = b->x[j];
            k::ntt(bt[j].coeffs, pr.p, pr.pinv, pr.zetas);
        }
        // Row m sums a[m - t] b[t] and, for y^K = x + 2, the twisted
        // a[K - 1 - s] b[m + 1 + s].
        for (int m = 0; m < K; ++m) {
            std::memset(&acc, 0, sizeof acc);
            for (int t = 0; t <= m; ++t) mul_acc(acc.coeffs, a[m - t].coeffs, bt[t].coeffs, pr.p, pr.pinv);
            for (int s = 0; m + 1 + s < K; ++s) {
                mul_acc_twisted(acc.coeffs, a[K - 1 - s].coeffs, pr.twist, bt[m + 1 + s].coeffs, pr.p, pr.pinv);
            }
            k::invntt(acc.coeffs, pr.p, pr.pinv, pr.scale, pr.zetas);
            int32_t* out = r->x[m].coeffs;
            if (q == 0) {
                for (int i = 0; i < TAMOK_N; ++i) out[i] = k::cond_final_reduce(acc.coeffs[i], pr.p);
            } else {
                for (int i = 0; i < TAMOK_N; ++i) {
                    out[i] = crt_kernels::crt_centred24(out[i], k::cond_final_reduce(acc.coeffs[i], pr.p));
                }
            }
        }
    }
    secure_clear(bt);
    secure_clear(acc);
}

}  // namespace tamok::TAMOK_SET_NS
