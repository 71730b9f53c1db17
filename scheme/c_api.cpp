// The C interface of one set's library: the plain names forward to the
// set's namespace.
#include "scheme/scheme.h"
#include "tamok/sign.h"

namespace impl = tamok::TAMOK_SCHEME_NS;

extern "C" {

// Gives C callers unmangled entry points. The functions pass their arguments on unchanged and
// return the result as it is, so length checks and error codes come from impl. That alias follows
// TAMOK_SCHEME_NS, so a counting build reaches the signing code that keeps statistics.
uint64_t sig_get_pk_len_bytes(void) { return impl::sig_get_pk_len_bytes(); }
uint64_t sig_get_sk_len_bytes(void) { return impl::sig_get_sk_len_bytes(); }
uint64_t sig_get_sn_len_bytes(void) { return impl::sig_get_sn_len_bytes(); }

int32_t sig_keygen(uint8_t* pk, uint64_t* pk_len_bytes, uint8_t* sk, uint64_t* sk_len_bytes) {
    return impl::sig_keygen(pk, pk_len_bytes, sk, sk_len_bytes);
}

// Needs the global generator instantiated beforehand: without it the draw of rnd fails and the
// result is -1.
int32_t sig_sign(const uint8_t* sk, uint64_t sk_len_bytes, const uint8_t* m, uint64_t m_len_bytes,
                 uint8_t* sn, uint64_t* sn_len_bytes) {
    return impl::sig_sign(sk, sk_len_bytes, m, m_len_bytes, sn, sn_len_bytes);
}

int32_t sig_verify(const uint8_t* pk, uint64_t pk_len_bytes, const uint8_t* sn, uint64_t sn_len_bytes,
                   const uint8_t* m, uint64_t m_len_bytes) {
    return impl::sig_verify(pk, pk_len_bytes, sn, sn_len_bytes, m, m_len_bytes);
}

}  // extern "C"
