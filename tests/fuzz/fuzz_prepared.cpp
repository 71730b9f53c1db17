// SPDX-License-Identifier: Apache-2.0 OR MIT
// Prepared keys against the one-shot entries.
//
// Input: set | flags | dpk | pk | signature | message, key and signature at
// their exact lengths as in fuzz_forgery. flags bit 0: the key handed to
// sig_prepare_pk is dpk (signed) bytes longer or shorter, which it must
// refuse. sig_verify_prepared must give sig_verify's verdict (itself held
// against the known triples), twice in a row (a prepared key is immutable).
// flags bit 1: also sign the message with a prepared known secret key and
// rnd = the first 64 key bytes; the signature must be sig_sign_with_rnd's,
// byte for byte, and verify under the prepared public key.
#include <cstring>

#include "tests/fuzz/known.h"

using namespace tamok::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (int i = 0; i < 3; ++i) (void)known(set_at(i));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const Set& set = set_for(data[0]);
    const uint8_t flags = data[1];
    const auto dpk = static_cast<int8_t>(data[2]);
    data += 3;
    size -= 3;
    if (size < set.pk_len + set.sig_len) return 0;
    const Bytes pk(data, data + set.pk_len);
    const Bytes sig(data + set.pk_len, data + set.pk_len + set.sig_len);
    const Bytes msg(data + set.pk_len + set.sig_len, data + size);

    const int32_t verdict = checked_verify(set, pk.data(), pk.size(), sig.data(), sig.size(), msg.data(), msg.size());
    if ((flags & 1) && dpk != 0) {
        const Bytes other = exact(pk.data(), pk.size(), static_cast<std::size_t>(static_cast<long>(pk.size()) + dpk));
        auto* bad = tamok_scheme_prepare_pk(set.scheme, other.data(), other.size());
        if (bad != nullptr) {
            tamok_scheme_free_prepared_pk(bad);
            fail("sig_prepare_pk accepted a key of the wrong length");
        }
    }
    auto* ppk = tamok_scheme_prepare_pk(set.scheme, pk.data(), pk.size());
    if (ppk == nullptr) fail("sig_prepare_pk refused a key of the right length");
    for (int round = 0; round < 2; ++round) {
        if (tamok_scheme_verify_prepared(set.scheme, ppk, sig.data(), sig.size(), msg.data(), msg.size()) != verdict)
            fail("sig_verify_prepared and sig_verify disagree");
    }
    if (tamok_scheme_verify_prepared(set.scheme, nullptr, sig.data(), sig.size(), msg.data(), msg.size()) != -1)
        fail("sig_verify_prepared accepted a null key");

    if (flags & 2) {
        const Triple& t = known(set)[flags / 4 % kTriplesPerSet];
        auto* psk = tamok_scheme_prepare_sk(set.scheme, t.sk.data(), t.sk.size());
        if (psk == nullptr) fail("sig_prepare_sk refused a valid key");
        Bytes a(set.sig_len), b(set.sig_len);
        uint64_t a_len = 0, b_len = 0;
        const int32_t ra =
            tamok_scheme_sign_prepared(set.scheme, psk, msg.data(), msg.size(), pk.data(), 64, a.data(), &a_len);
        const int32_t rb = tamok_scheme_sign_with_rnd(set.scheme, t.sk.data(), t.sk.size(), msg.data(), msg.size(),
                                                      pk.data(), 64, b.data(), &b_len);
        tamok_scheme_free_prepared_sk(psk);
        if (ra != rb || (ra == 0 && (a != b || a_len != b_len)))
            fail("sig_sign_prepared and sig_sign_with_rnd disagree");
        if (ra == 0) {
            auto* tpk = tamok_scheme_prepare_pk(set.scheme, t.pk.data(), t.pk.size());
            if (tpk == nullptr) fail("sig_prepare_pk refused a valid key");
            const int32_t v = tamok_scheme_verify_prepared(set.scheme, tpk, a.data(), a.size(), msg.data(), msg.size());
            tamok_scheme_free_prepared_pk(tpk);
            if (v != 0) fail("a signature from a prepared key does not verify");
        }
    }
    tamok_scheme_free_prepared_pk(ppk);
    return 0;
}
