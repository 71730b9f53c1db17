// SPDX-License-Identifier: Apache-2.0 OR MIT
// Streamed messages against the one-shot entries, for any split.
//
// Input: set | flags | n | n split bytes | pk | signature | message, key and
// signature at their exact lengths. The message is fed to the stream in the
// pieces the split bytes cut (byte * length / 256, so pieces may be empty;
// flags bit 0 passes empty pieces as null pointers). sig_verify_final must
// give sig_verify's verdict (held against the known triples); a finished
// stream must refuse updates and a second final. flags bit 1: the final
// call gets a different key than the init call, which must be refused.
// flags bit 2: a signing stream with a known secret key over the same
// pieces and rnd = the first 64 key bytes must give sig_sign_with_rnd's
// signature, byte for byte.
#include <algorithm>
#include <cstring>

#include "tests/fuzz/known.h"

using namespace tamok::fuzz;

namespace {

void feed(const Set& set, sig_stream* st, const Bytes& msg, const std::vector<std::size_t>& cuts, bool null_empty) {
    std::size_t from = 0;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const std::size_t to = i < cuts.size() ? cuts[i] : msg.size();
        const uint8_t* p = (to == from && null_empty) ? nullptr : msg.data() + from;
        if (tamok_scheme_stream_update(set.scheme, st, p, to - from) != 0) fail("sig_stream_update refused a piece");
        from = to;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (int i = 0; i < 3; ++i) (void)known(set_at(i));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const Set& set = set_for(data[0]);
    const uint8_t flags = data[1];
    const std::size_t n = data[2] % 17;
    data += 3;
    size -= 3;
    if (size < n + set.pk_len + set.sig_len) return 0;
    const uint8_t* split = data;
    data += n;
    size -= n;
    const Bytes pk(data, data + set.pk_len);
    const Bytes sig(data + set.pk_len, data + set.pk_len + set.sig_len);
    const Bytes msg(data + set.pk_len + set.sig_len, data + size);
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i < n; ++i) cuts.push_back(split[i] * msg.size() / 256);
    std::sort(cuts.begin(), cuts.end());
    const bool null_empty = flags & 1;

    const int32_t verdict = checked_verify(set, pk.data(), pk.size(), sig.data(), sig.size(), msg.data(), msg.size());
    sig_stream st;
    if (tamok_scheme_verify_init(set.scheme, &st, pk.data(), pk.size()) != 0)
        fail("sig_verify_init refused a key of the right length");
    feed(set, &st, msg, cuts, null_empty);
    if (flags & 2) {
        Bytes other = pk;
        other[(n != 0 ? split[0] : 0) * 7u % other.size()] ^= 0x01;
        if (tamok_scheme_verify_final(set.scheme, &st, other.data(), other.size(), sig.data(), sig.size()) != -1)
            fail("sig_verify_final accepted a key other than the stream's");
    } else if (tamok_scheme_verify_final(set.scheme, &st, pk.data(), pk.size(), sig.data(), sig.size()) != verdict) {
        fail("streamed and one-shot verification disagree");
    }
    if (tamok_scheme_stream_update(set.scheme, &st, msg.data(), msg.size()) != -1)
        fail("a finished stream took an update");
    if (tamok_scheme_verify_final(set.scheme, &st, pk.data(), pk.size(), sig.data(), sig.size()) != -1)
        fail("a finished stream verified again");

    if (flags & 4) {
        const Triple& t = known(set)[flags / 8 % kTriplesPerSet];
        Bytes a(set.sig_len), b(set.sig_len);
        uint64_t a_len = 0, b_len = 0;
        if (tamok_scheme_sign_init(set.scheme, &st, t.sk.data(), t.sk.size()) != 0)
            fail("sig_sign_init refused a valid key");
        feed(set, &st, msg, cuts, null_empty);
        const int32_t ra =
            tamok_scheme_sign_final(set.scheme, &st, t.sk.data(), t.sk.size(), pk.data(), 64, a.data(), &a_len);
        const int32_t rb = tamok_scheme_sign_with_rnd(set.scheme, t.sk.data(), t.sk.size(), msg.data(), msg.size(),
                                                      pk.data(), 64, b.data(), &b_len);
        if (ra != rb || (ra == 0 && (a != b || a_len != b_len)))
            fail("streamed and one-shot signing disagree");
        if (ra == 0 &&
            tamok_scheme_verify(set.scheme, t.pk.data(), t.pk.size(), a.data(), a.size(), msg.data(), msg.size()) != 0)
            fail("a streamed signature does not verify");
    }
    return 0;
}
