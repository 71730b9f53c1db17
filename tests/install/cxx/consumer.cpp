// SPDX-License-Identifier: Apache-2.0 OR MIT
// Signs and verifies with all three parameter sets in one program.
#include <cstdio>
#include <vector>

#include <tamok/sign.hpp>

namespace {

// Shows that the three parameter sets work side by side in one program by putting each through the
// same sequence: make keys, sign, verify, then refuse an altered signature. main seeds the one
// generator they share and hands round_trip each set's buffer sizes and functions.
template <class Keygen, class Sign, class Verify>
bool round_trip(uint64_t pk_len, uint64_t sk_len, uint64_t sn_len, Keygen keygen, Sign sign,
                Verify verify) {
    std::vector<uint8_t> pk(pk_len), sk(sk_len), sn(sn_len);
    const uint8_t m[3] = {'a', 'b', 'c'};
    uint64_t pkl = 0, skl = 0, snl = 0;
    keygen(pk.data(), &pkl, sk.data(), &skl);
    if (sign(sk.data(), skl, m, sizeof m, sn.data(), &snl) != 0) return false;
    // The buffers were sized by the getters, so this ties those sizes to the lengths the calls
    // report.
    if (pkl != pk_len || skl != sk_len || snl != sn_len) return false;
    if (verify(pk.data(), pkl, sn.data(), snl, m, sizeof m) != 0) return false;
    sn[0] ^= 1;
    return verify(pk.data(), pkl, sn.data(), snl, m, sizeof m) != 0;
}

}  // namespace

int main() {
    const uint8_t seed[32] = {1, 2, 3};  // test input only
    init_random_number(&drng_algorithm, seed, sizeof seed);
    namespace a = tamok::set_a;
    namespace b = tamok::set_b;
    namespace c = tamok::set_c::counting;
    // Each result is stored before they are combined, so a failure in one set does not keep the
    // others from running.
    bool ok_a = round_trip(a::sig_get_pk_len_bytes(), a::sig_get_sk_len_bytes(), a::sig_get_sn_len_bytes(),
                           a::sig_keygen, a::sig_sign, a::sig_verify);
    bool ok_b = round_trip(b::sig_get_pk_len_bytes(), b::sig_get_sk_len_bytes(), b::sig_get_sn_len_bytes(),
                           b::sig_keygen, b::sig_sign, b::sig_verify);
    // Set C runs from its counting build. The counter is read after round_trip has signed, and
    // must show at least one attempt.
    bool ok_c = round_trip(c::sig_get_pk_len_bytes(), c::sig_get_sk_len_bytes(), c::sig_get_sn_len_bytes(),
                           c::sig_keygen, c::sig_sign, c::sig_verify) &&
                c::num_rounds >= 1;
    std::printf("set A %s\nset B %s\nset C %s\n", ok_a ? "ok" : "FAILED", ok_b ? "ok" : "FAILED",
                ok_c ? "ok" : "FAILED");
    return ok_a && ok_b && ok_c ? 0 : 1;
}
