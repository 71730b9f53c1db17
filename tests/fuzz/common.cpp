// SPDX-License-Identifier: Apache-2.0 OR MIT
// The set table, the known triples and the failure report shared by the harnesses.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tamok/sign.h"
#include "tests/fuzz/known.h"

namespace tamok::fuzz {

// An index other than 0 or 1 gives the third set, so the function returns a valid reference for
// any int.
const Set& set_at(int i) {
    switch (i) {
        case 0: return set_a::fuzz_glue::kSet;
        case 1: return set_b::fuzz_glue::kSet;
        default: return set_c::fuzz_glue::kSet;
    }
}

// The remainder maps any input byte to a set: 4 selects set 1 and 255 selects set 0.
const Set& set_for(uint8_t selector) { return set_at(selector % 3); }

// Does not return: the trap ends the process abnormally, which the fuzzer records as a crash.
// Checks in this file rely on that and have no error path after the call.
void fail(const char* what) {
    std::fprintf(stderr, "\n*** fuzz check failed: %s\n", what);
    std::fflush(stderr);
    __builtin_trap();
}

namespace {

std::vector<Triple> make_triples(const Set& set) {
    std::vector<Triple> out;
    for (int i = 0; i < kTriplesPerSet; ++i) {
        Triple t{Bytes(set.pk_len), Bytes(set.sk_len), Bytes(set.sig_len), Bytes{}};
        // Message 0 is empty, message 1 is 48 bytes.
        for (int j = 0; j < 48 * i; ++j) t.msg.push_back(static_cast<uint8_t>(37 * j + 11));
        // The set name and the index make each seed different, and reseeding per triple makes its
        // content independent of the triples built before it.
        const uint8_t seed[] = {'f', 'u', 'z', 'z', '-', 't', 'r', 'i', 'p', 'l', 'e',
                                static_cast<uint8_t>(set.name), static_cast<uint8_t>(i)};
        if (init_random_number(&drng_algorithm, seed, sizeof seed) != 0) fail("seeding the generator");
        uint64_t pk_len = 0, sk_len = 0, sig_len = 0;
        if (tamok_scheme_keygen(set.scheme, t.pk.data(), &pk_len, t.sk.data(), &sk_len) != 0) fail("keygen");
        // Signing may give up (-1) with a valid key; the next call draws new randomness.
        int32_t rc = -1;
        // rc starts at -1 so that the first attempt runs; the loop ends at the first success or
        // after eight attempts.
        for (int tries = 0; tries < 8 && rc != 0; ++tries) {
            rc = tamok_scheme_sign(set.scheme, t.sk.data(), sk_len, t.msg.data(), t.msg.size(), t.sig.data(), &sig_len);
        }
        if (rc != 0 || sig_len != set.sig_len) fail("signing a known triple");
        // checked_verify cannot be used here: it looks triples up through known(), whose table
        // entry is still empty at this point, and would start building again without end.
        if (tamok_scheme_verify(set.scheme, t.pk.data(), pk_len, t.sig.data(), sig_len, t.msg.data(),
                                t.msg.size()) != 0)
            fail("a fresh signature does not verify");
        out.push_back(std::move(t));
    }
    return out;
}

// Sizes are compared first, so memcmp runs only on equal, nonzero lengths and p is not read for an
// empty string.
bool same(const Bytes& a, const uint8_t* p, uint64_t n) {
    return a.size() == n && (n == 0 || std::memcmp(a.data(), p, a.size()) == 0);
}

}  // namespace

// Built on first use and kept for the life of the process. A nonempty entry marks a set as done,
// so later calls return the same vector.
const std::vector<Triple>& known(const Set& set) {
    static std::vector<Triple> table[3];
    const int i = set.name - 'a';
    if (table[i].empty()) table[i] = make_triples(set);
    return table[i];
}

// All three parts must belong to one triple; the key of triple 0 with the signature of triple 1
// gives -1.
int find_known(const Set& set, const uint8_t* pk, uint64_t pk_len, const uint8_t* sig, uint64_t sig_len,
               const uint8_t* m, uint64_t m_len) {
    const auto& ts = known(set);
    for (std::size_t i = 0; i < ts.size(); ++i) {
        if (same(ts[i].pk, pk, pk_len) && same(ts[i].sig, sig, sig_len) && same(ts[i].msg, m, m_len))
            return static_cast<int>(i);
    }
    return -1;
}

// Verification must succeed exactly for the known triples, so acceptance and lookup have to agree
// in both directions.
int32_t checked_verify(const Set& set, const uint8_t* pk, uint64_t pk_len, const uint8_t* sig,
                       uint64_t sig_len, const uint8_t* m, uint64_t m_len) {
    const int32_t rc = tamok_scheme_verify(set.scheme, pk, pk_len, sig, sig_len, m, m_len);
    if (rc != 0 && rc != -1) fail("sig_verify returned neither 0 nor -1");
    const bool is_known = find_known(set, pk, pk_len, sig, sig_len, m, m_len) >= 0;
    if (rc == 0 && !is_known) fail("accepted forgery: a changed (key, signature, message) verifies");
    if (rc != 0 && is_known) fail("a valid signature is rejected");
    return rc;
}

// Cuts or pads with zeros to n bytes: 3 available bytes with n = 5 give those 3 and two zeros.
Bytes exact(const uint8_t* src, std::size_t available, std::size_t n) {
    Bytes v(n, 0);
    const std::size_t c = available < n ? available : n;
    if (c != 0) std::memcpy(v.data(), src, c);
    return v;
}

}  // namespace tamok::fuzz
