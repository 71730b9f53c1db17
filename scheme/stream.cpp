// SPDX-License-Identifier: Apache-2.0 OR MIT
// Streamed messages: mu = XOF(tr || m) absorbed piece by piece, then one
// signature or verification of it. The caller owns the sig_stream storage.
#include <cstring>
#include <type_traits>

#include "scheme/keys.h"
#include "platform/secure_clear.h"
#include "hash/xof_stream.h"

namespace tamok::TAMOK_SCHEME_NS {

namespace {

using namespace detail;

// A tag per set, kind and build, so that a stream is only finished by the
// final call of the library and kind that started it.
enum class stream_kind : uint32_t { sign = 1, verify = 2 };
constexpr uint32_t kBuildTag = (0x7a6bu << 16) | (static_cast<uint32_t>(TAMOK_K) << 8) | (TAMOK_SIGN_COUNTING ? 1u : 0u);

struct stream_state {
    uint32_t tag;       // kBuildTag while live, 0 once finished (or never started)
    uint32_t kind;      // stream_kind
    uint8_t tr[TAMOK_SIGN_DIGEST_LEN];
    xof_stream xof;     // over tr || message so far
};
static_assert(sizeof(stream_state) <= sizeof(::sig_stream));
static_assert(alignof(stream_state) <= alignof(::sig_stream));
static_assert(std::is_trivially_copyable_v<stream_state>);

stream_state* state_of(::sig_stream* st) { return reinterpret_cast<stream_state*>(st->opaque_); }

void start(::sig_stream* st, stream_kind kind, const uint8_t* tr) {
    std::memset(st, 0, sizeof *st);
    stream_state* s = state_of(st);
    s->tag = kBuildTag;
    s->kind = static_cast<uint32_t>(kind);
    std::memcpy(s->tr, tr, TAMOK_SIGN_DIGEST_LEN);
    s->xof.init();
    s->xof.absorb(tr, TAMOK_SIGN_DIGEST_LEN);
}

bool live(const stream_state* s, stream_kind kind) {
    return s->tag == kBuildTag && s->kind == static_cast<uint32_t>(kind);
}

// mu of the whole message, then the stream is finished and wiped whatever
// the outcome. False if the stream is not a live one of this kind or was
// started with a key whose tr differs from tr.
bool finish(::sig_stream* st, stream_kind kind, const uint8_t* tr, uint8_t* mu) {
    stream_state* s = state_of(st);
    const bool ok = live(s, kind) && std::memcmp(s->tr, tr, TAMOK_SIGN_DIGEST_LEN) == 0;
    if (ok) s->xof.squeeze(8 * TAMOK_SIGN_DIGEST_LEN, mu);
    secure_clear(st, sizeof *st);
    return ok;
}

// The total message length is bounded as for the one-shot entries.
constexpr uint64_t kMaxAbsorbed = kMaxMessageBytes + TAMOK_SIGN_DIGEST_LEN;

}  // namespace

int32_t sig_sign_init(::sig_stream* st, const uint8_t* sk, uint64_t sk_len_bytes) {
    const vector_registers_cleared_on_return clear_registers;
    if (st == nullptr) return -1;
    if (sk_len_bytes != static_cast<uint64_t>(TAMOK_SIGN_SK_LEN)) {
        secure_clear(st, sizeof *st);
        return -1;
    }
    start(st, stream_kind::sign, sk + kParams.sk_tr);
    return 0;
}

int32_t sig_verify_init(::sig_stream* st, const uint8_t* pk, uint64_t pk_len_bytes) {
    if (st == nullptr) return -1;
    if (pk_len_bytes != static_cast<uint64_t>(TAMOK_SIGN_PK_LEN)) {
        secure_clear(st, sizeof *st);
        return -1;
    }
    uint8_t tr[TAMOK_SIGN_DIGEST_LEN];
    public_key_digest(tr, pk);
    start(st, stream_kind::verify, tr);
    return 0;
}

int32_t sig_stream_update(::sig_stream* st, const uint8_t* m, uint64_t m_len_bytes) {
    if (st == nullptr) return -1;
    stream_state* s = state_of(st);
    if (!live(s, stream_kind::sign) && !live(s, stream_kind::verify)) return -1;
    if (m_len_bytes > kMaxAbsorbed - s->xof.total) return -1;
    s->xof.absorb(m, m_len_bytes);
    return 0;
}

int32_t sig_sign_final(::sig_stream* st, const uint8_t* sk, uint64_t sk_len_bytes, const uint8_t* rnd,
                       uint64_t rnd_len_bytes, uint8_t* sn, uint64_t* sn_len_bytes) {
    const vector_registers_cleared_on_return clear_registers;
    if (st == nullptr) return -1;
    const bool lengths_ok = sk_len_bytes == static_cast<uint64_t>(TAMOK_SIGN_SK_LEN) &&
                            rnd_len_bytes == static_cast<uint64_t>(TAMOK_SIGN_SEED_LEN);
    uint8_t mu[TAMOK_SIGN_DIGEST_LEN];
    if (!lengths_ok) {
        secure_clear(st, sizeof *st);
        return -1;
    }
    if (!finish(st, stream_kind::sign, sk + kParams.sk_tr, mu)) return -1;
    signing_key key;
    prepare_signing_key(key, sk);
    const int32_t rc = sign_mu(key, mu, rnd, sn, sn_len_bytes);
    secure_clear(key);
    secure_clear(mu);
    return rc;
}

int32_t sig_verify_final(::sig_stream* st, const uint8_t* pk, uint64_t pk_len_bytes, const uint8_t* sn,
                         uint64_t sn_len_bytes) {
    if (st == nullptr) return -1;
    if (pk_len_bytes != static_cast<uint64_t>(TAMOK_SIGN_PK_LEN) ||
        sn_len_bytes != static_cast<uint64_t>(TAMOK_SIGN_SIG_LEN)) {
        secure_clear(st, sizeof *st);
        return -1;
    }
    uint8_t tr[TAMOK_SIGN_DIGEST_LEN], mu[TAMOK_SIGN_DIGEST_LEN];
    public_key_digest(tr, pk);
    if (!finish(st, stream_kind::verify, tr, mu)) return -1;
    return verify_pk_mu(pk, sn, mu);
}

}  // namespace tamok::TAMOK_SCHEME_NS
