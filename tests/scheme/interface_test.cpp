// SPDX-License-Identifier: Apache-2.0 OR MIT
// The entries beside the one-shot interface of one set: explicit randomness,
// prepared keys and streamed messages, each held against its one-shot twin.
// Field and byte offsets come from the signed layout constants.
#pragma GCC diagnostic ignored "-Wsign-conversion"

#include <algorithm>
#include <functional>
#include <iterator>
#include <random>
#include <string>

#include "encode/ring_pack.h"
#include "keys.h"
#include "scheme/internal.h"

namespace tamok::TAMOK_SCHEME_NS::testing {
namespace {

constexpr auto& P = kParams;
// The stream entries are called qualified: the C names of <tamok/sign.h>
// take the same sig_stream and would be found as well.
namespace ns = ::tamok::TAMOK_SCHEME_NS;
using seed_bytes = std::array<uint8_t, 64>;

// The next 64 bytes the global generator would hand out, without advancing it.
seed_bytes peek_generator() {
    // The draw runs on a copy, so the next real draw from drng_algorithm yields the same 64 bytes.
    // That holds only while nothing else draws between this call and the one it is compared with.
    // The length is passed in bits: 64 bytes are 512.
    drng_state copy = drng_algorithm;
    seed_bytes out{};
    get_random_number(&copy, out.data(), 512);
    return out;
}

// Works on vectors, std::array and plain C arrays alike, since it goes through std::begin and
// std::end. An empty buffer counts as untouched.
template <class Buffer>
bool untouched(const Buffer& b, uint8_t fill) {
    return std::all_of(std::begin(b), std::end(b), [fill](uint8_t v) { return v == fill; });
}

// Reference signer for the prepared and streamed paths. It reports failures with EXPECT, because
// ASSERT cannot be used in a function that returns a value; after a failure the caller still gets
// a buffer, which started as all zeros.
sn_bytes sign_with(const key_pair& k, const std::vector<uint8_t>& m, const seed_bytes& rnd) {
    sn_bytes sn{};
    uint64_t len = 0;
    EXPECT_EQ(sig_sign_with_rnd(k.sk.data(), k.sk.size(), m.data(), m.size(), rnd.data(), rnd.size(), sn.data(), &len), 0);
    EXPECT_EQ(len, sn.size());
    return sn;
}

class InterfaceTest : public ::testing::Test {
protected:
    // Reseeding for each test gives the same key pair whichever tests ran before. rnd gets the
    // distinct values 1, 4, 7 up to 190 for i = 63, so a swapped or dropped byte would change the
    // randomness.
    void SetUp() override {
        seed_generator(11);
        keys = make_keys();
        for (int i = 0; i < 64; ++i) rnd[i] = static_cast<uint8_t>(3 * i + 1);
    }
    key_pair keys;
    seed_bytes rnd{};
    std::vector<uint8_t> message{'s', 't', 'r', 'e', 'a', 'm'};
};

// ---- Explicit randomness ----------------------------------------------------

TEST_F(InterfaceTest, KeygenFromSeedIsKeygenOfTheDrawnSeed) {
    // The peek has to come directly before make_keys, which then draws the same bytes for itself.
    // Equal keys therefore show that key generation takes exactly these next bytes as its seed, in
    // the same order.
    const seed_bytes seed = peek_generator();
    const key_pair drawn = make_keys();
    key_pair from_seed{};
    uint64_t pk_len = 0, sk_len = 0;
    ASSERT_EQ(sig_keygen_from_seed(seed.data(), seed.size(), from_seed.pk.data(), &pk_len, from_seed.sk.data(), &sk_len), 0);
    EXPECT_EQ(pk_len, from_seed.pk.size());
    EXPECT_EQ(sk_len, from_seed.sk.size());
    EXPECT_EQ(from_seed.pk, drawn.pk);
    EXPECT_EQ(from_seed.sk, drawn.sk);
}

TEST_F(InterfaceTest, SignWithRndIsSignOfTheDrawnBytes) {
    for (size_t len : {size_t{0}, size_t{1}, size_t{200}}) {
        const std::vector<uint8_t> m(len, 0x5a);
        // Peeked anew in each round, because sign advances the generator. Taking the bytes before
        // the comparison also makes it irrelevant which argument of EXPECT_EQ is evaluated first.
        const seed_bytes drawn = peek_generator();
        EXPECT_EQ(sign_with(keys, m, drawn), sign(keys, m)) << len;
    }
}

// ---- The public key of a secret key -----------------------------------------

TEST_F(InterfaceTest, PublicKeyFromSecretIsTheGeneratedPublicKey) {
    // Besides an ordinary value, the fills cover seeds with every bit clear and every bit set.
    for (uint8_t fill : {uint8_t{0}, uint8_t{0x5c}, uint8_t{0xff}}) {
        seed_bytes seed;
        seed.fill(fill);
        key_pair k{};
        uint64_t pk_len = 0, sk_len = 0;
        ASSERT_EQ(sig_keygen_from_seed(seed.data(), seed.size(), k.pk.data(), &pk_len, k.sk.data(), &sk_len), 0);
        pk_bytes pk{};
        uint64_t len = 0;
        // Only the secret key goes in; the pair's public key is used just for the comparison that
        // follows.
        ASSERT_EQ(sig_public_key_from_secret(k.sk.data(), k.sk.size(), pk.data(), &len), 0) << int{fill};
        EXPECT_EQ(len, pk.size());
        EXPECT_EQ(pk, k.pk) << int{fill};
    }
}

// A key whose rho, tr, s, e or t0 was changed is not genuine: -1 and nothing
// written. sign_seed only feeds the signing randomness, so the key stays genuine.
TEST_F(InterfaceTest, PublicKeyFromSecretRefusesAChangedKey) {
    struct change {
        const char* field;
        // Byte position in the secret key at which one bit is flipped.
        int offset;
        bool genuine;
    };
    // Each field is hit at its first and last byte, the last being the start of the following
    // field minus one. The layout order is rho, sign_seed, tr, s, e, t0, which is why rho ends at
    // sk_sign_seed - 1 and t0 at sk_len - 1.
    const change changes[] = {
        {"rho", P.sk_rho, false},         {"rho, last byte", P.sk_sign_seed - 1, false},
        {"tr", P.sk_tr, false},           {"tr, last byte", P.sk_s - 1, false},
        {"s", P.sk_s, false},             {"s, last byte", P.sk_e - 1, false},
        {"e", P.sk_e, false},             {"e, last byte", P.sk_t0 - 1, false},
        {"t0", P.sk_t0, false},           {"t0, last byte", P.sk_len - 1, false},
        {"sign_seed", P.sk_sign_seed, true},
    };
    for (const auto& c : changes) {
        // The lowest and the highest bit of the byte, so a comparison that ignored either end of a
        // field's byte would show up.
        for (uint8_t flip : {uint8_t{0x01}, uint8_t{0x80}}) {
            // A fresh copy per round keeps the key exactly one bit away from the genuine one.
            sk_bytes sk = keys.sk;
            sk[c.offset] ^= flip;
            pk_bytes pk;
            // The fill and the odd starting length are markers: a refused call must leave both as
            // they are.
            pk.fill(0xA5);
            uint64_t len = 0x5A5A;
            const int32_t rc = sig_public_key_from_secret(sk.data(), sk.size(), pk.data(), &len);
            if (c.genuine) {
                EXPECT_EQ(rc, 0) << c.field;
                EXPECT_EQ(pk, keys.pk) << c.field;
            } else {
                EXPECT_EQ(rc, -1) << c.field << " ^ " << int{flip};
                EXPECT_TRUE(untouched(pk, 0xA5)) << c.field;
                EXPECT_EQ(len, 0x5A5Au) << c.field;
            }
        }
    }
    // The buffer always holds exactly sk_len bytes. For sk_len + 1 the claimed length runs past
    // its end, so the refusal has to come from the length, before the key is read.
    for (const uint64_t bad : {uint64_t{0}, uint64_t{P.sk_len} - 1, uint64_t{P.sk_len} + 1}) {
        pk_bytes pk;
        pk.fill(0xA5);
        uint64_t len = 0x5A5A;
        EXPECT_EQ(sig_public_key_from_secret(keys.sk.data(), bad, pk.data(), &len), -1) << bad;
        EXPECT_TRUE(untouched(pk, 0xA5));
        EXPECT_EQ(len, 0x5A5Au);
    }
}

// Wrong lengths of every new entry: -1, and neither an output byte nor an
// output length is written.
TEST_F(InterfaceTest, WrongLengthsAreRefusedWithoutWriting) {
    // Shared by the prepared cases below and released by hand after they have run. The checks up
    // to that point use EXPECT, which does not leave the test early and skip the release.
    const sig_prepared_sk* psk = sig_prepare_sk(keys.sk.data(), keys.sk.size());
    ASSERT_NE(psk, nullptr);
    struct refusal {
        const char* name;
        // Common shape of the calls, so that one loop can check the return value, the output bytes
        // and the length for every case.
        std::function<int32_t(uint8_t* out, uint64_t* len)> call;
    };
    const uint8_t* m = message.data();
    const uint64_t ml = message.size();
    const uint8_t* sk = keys.sk.data();
    std::vector<refusal> cases;
    // The lambdas run after this loop has ended, so bad is captured by value. The other captures
    // are references to objects that live until the end of the test.
    for (const uint64_t bad : {uint64_t{0}, uint64_t{63}, uint64_t{65}}) {
        cases.push_back({"keygen seed length", [&, bad](uint8_t* out, uint64_t* len) {
                             // Both keys go into the one buffer, the secret key directly behind
                             // the public key, and both length pointers name the same variable. A
                             // write to either output is thus seen by the common checks.
                             return sig_keygen_from_seed(rnd.data(), bad, out, len, out + P.pk_len, len);
                         }});
        cases.push_back({"rnd length", [&, bad](uint8_t* out, uint64_t* len) {
                             return sig_sign_with_rnd(sk, P.sk_len, m, ml, rnd.data(), bad, out, len);
                         }});
        cases.push_back({"prepared rnd length", [&, bad](uint8_t* out, uint64_t* len) {
                             return sig_sign_prepared(psk, m, ml, rnd.data(), bad, out, len);
                         }});
    }
    for (const uint64_t bad : {uint64_t{P.sk_len} - 1, uint64_t{P.sk_len} + 1}) {
        cases.push_back({"secret key length", [&, bad](uint8_t* out, uint64_t* len) {
                             return sig_sign_with_rnd(sk, bad, m, ml, rnd.data(), rnd.size(), out, len);
                         }});
    }
    // UINT64_MAX / 8 is 2^61 - 1 bytes, while the buffer holds 6. The length must be refused
    // before any message byte is read past the end.
    cases.push_back({"message too long", [&](uint8_t* out, uint64_t* len) {
                         return sig_sign_with_rnd(sk, P.sk_len, m, UINT64_MAX / 8, rnd.data(), rnd.size(), out, len);
                     }});
    cases.push_back({"prepared message too long", [&](uint8_t* out, uint64_t* len) {
                         return sig_sign_prepared(psk, m, UINT64_MAX / 8, rnd.data(), rnd.size(), out, len);
                     }});
    cases.push_back({"no prepared key", [&](uint8_t* out, uint64_t* len) {
                         return sig_sign_prepared(nullptr, m, ml, rnd.data(), rnd.size(), out, len);
                     }});
    for (const auto& c : cases) {
        // Large enough for a key pair or a signature, so an entry that wrongly went ahead would
        // write inside the buffer, where the fill check finds it.
        std::vector<uint8_t> out(P.pk_len + P.sk_len + P.sig_len, 0xA5);
        uint64_t len = 0x5A5A;
        EXPECT_EQ(c.call(out.data(), &len), -1) << c.name;
        EXPECT_TRUE(untouched(out, 0xA5)) << c.name;
        EXPECT_EQ(len, 0x5A5Au) << c.name;
    }
    // The handle is held as pointer to const, but the release function takes a mutable one.
    sig_free_prepared_sk(const_cast<sig_prepared_sk*>(psk));

    for (const uint64_t bad : {uint64_t{0}, uint64_t{P.pk_len} - 1, uint64_t{P.pk_len} + 1}) {
        EXPECT_EQ(sig_prepare_pk(keys.pk.data(), bad), nullptr) << bad;
    }
    for (const uint64_t bad : {uint64_t{0}, uint64_t{P.sk_len} - 1, uint64_t{P.sk_len} + 1}) {
        EXPECT_EQ(sig_prepare_sk(keys.sk.data(), bad), nullptr) << bad;
    }
    sig_free_prepared_pk(nullptr);  // allowed
    sig_free_prepared_sk(nullptr);
}

// A generator that was never seeded would hand every process the same keys:
// key generation and signing refuse it, write nothing and leave it unseeded.
TEST_F(InterfaceTest, UnseededGeneratorIsRefused) {
    // The generator is global, so its state is saved here and put back before the checks on the
    // outputs. Nothing in between can leave the test early and keep the zeroed state in place.
    const drng_state saved = drng_algorithm;
    drng_algorithm = drng_state{};
    std::vector<uint8_t> pk(P.pk_len, 0xA5), sk(P.sk_len, 0xA5), sn(P.sig_len, 0xA5);
    uint64_t pk_len = 7, sk_len = 7, sn_len = 7;
    EXPECT_EQ(sig_keygen(pk.data(), &pk_len, sk.data(), &sk_len), -1);
    EXPECT_EQ(sig_sign(keys.sk.data(), keys.sk.size(), message.data(), message.size(), sn.data(), &sn_len), -1);
    // Has to be read before the saved state returns, as it tells whether the refused calls seeded
    // or advanced the generator.
    const bool still_zero = untouched(drng_algorithm.V, 0) && untouched(drng_algorithm.C, 0) &&
                            untouched(drng_algorithm.reseed_counter, 0);
    drng_algorithm = saved;
    EXPECT_TRUE(untouched(pk, 0xA5) && untouched(sk, 0xA5) && untouched(sn, 0xA5));
    // Three lengths still at their starting value 7 add up to 21.
    EXPECT_EQ(pk_len + sk_len + sn_len, 21u);
    EXPECT_TRUE(still_zero);
    // The explicit entries need no generator at all.
    EXPECT_EQ(sign_with(keys, message, rnd).size(), sn.size());
}

// ---- Prepared keys --------------------------------------------------------

struct prepared {
    // Owns both handles for one scope, so an ASSERT that leaves the test still releases them.
    // Preparation can return null, and the tests check the handle they use.
    explicit prepared(const key_pair& k)
        : pk(sig_prepare_pk(k.pk.data(), k.pk.size())), sk(sig_prepare_sk(k.sk.data(), k.sk.size())) {}
    // Also correct after a failed preparation, since both release functions accept null.
    ~prepared() {
        sig_free_prepared_pk(pk);
        sig_free_prepared_sk(sk);
    }
    // A copy would hold the same handles and release them a second time.
    prepared(const prepared&) = delete;
    prepared& operator=(const prepared&) = delete;
    sig_prepared_pk* pk;
    sig_prepared_sk* sk;
};

TEST_F(InterfaceTest, PreparedSigningEqualsSignWithRnd) {
    prepared keys_p(keys);
    ASSERT_NE(keys_p.sk, nullptr);
    for (size_t len : {size_t{0}, size_t{33}, size_t{1000}}) {
        // The fill follows from the length and is cut to a byte: 1000 gives 232.
        const std::vector<uint8_t> m(len, static_cast<uint8_t>(len));
        sn_bytes sn{};
        uint64_t sn_len = 0;
        ASSERT_EQ(sig_sign_prepared(keys_p.sk, m.data(), m.size(), rnd.data(), rnd.size(), sn.data(), &sn_len), 0);
        EXPECT_EQ(sn_len, sn.size());
        EXPECT_EQ(sn, sign_with(keys, m, rnd)) << len;
    }
}

// Signatures that verify and signatures that must not, for holding every
// verification path against sig_verify.
struct verify_case {
    std::string name;
    sn_bytes sn;
    std::vector<uint8_t> m;
    // Kept apart from sn.size() so that a case can claim a length other than that of the buffer,
    // as the one-byte-short case does.
    uint64_t sn_len;
};

// Derives the variants from one good signature. No expected result is stored; the caller asks
// sig_verify and holds the other paths to its answer.
std::vector<verify_case> verify_cases(const key_pair& k, const std::vector<uint8_t>& m, const seed_bytes& rnd) {
    const sn_bytes good = sign_with(k, m, rnd);
    std::vector<verify_case> cases;
    cases.push_back({"valid", good, m, good.size()});
    cases.push_back({"other message", good, {'x'}, good.size()});
    cases.push_back({"sn one byte short", good, m, good.size() - 1});
    // Touches the very first byte, the start of the response and a point inside its first
    // polynomial, the start of the hints and the very last byte.
    for (const int pos : {0, P.sig_z, P.sig_z + P.poly_z_bytes / 2, P.sig_h, P.sig_len - 1}) {
        sn_bytes bad = good;
        bad[pos] ^= 0x04;
        cases.push_back({"byte " + std::to_string(pos) + " changed", bad, m, bad.size()});
    }
    // Malformed: a response coefficient at the bound; more than OMEGA hints.
    static ring z;
    // Unpack, change one coefficient and pack again at the same place with the same width, so the
    // rest of the signature stays as it was. The value z_bound itself is already out of range.
    ring_unpack(&z, good.data() + P.sig_z, P.z_bits);
    z.x[0].coeffs[5] = P.z_bound;
    sn_bytes at_bound = good;
    ring_pack(at_bound.data() + P.sig_z, &z, P.z_bits);
    cases.push_back({"response at the bound", at_bound, m, at_bound.size()});
    sn_bytes many_hints = good;
    // The hint part is addressed as 10-bit fields, OMEGA positions followed by K counts, so the
    // last count has index OMEGA + K - 1. With OMEGA 80 and K 4, for instance, it starts at bit
    // 830, which is bit 6 of byte 103, and reaches into byte 104.
    const int last_count_bit = 10 * (TAMOK_SIGN_OMEGA + TAMOK_K - 1);
    for (int b = 0; b < 10; ++b) {
        uint8_t& byte = many_hints[P.sig_h + (last_count_bit + b) / 8];
        const int bit = (last_count_bit + b) % 8;
        // Clears the target bit, then sets it from bit b of OMEGA + 1, lowest bit first.
        // Neighbouring fields that share the byte keep their bits.
        byte = static_cast<uint8_t>((byte & ~(1 << bit)) | ((((TAMOK_SIGN_OMEGA + 1) >> b) & 1) << bit));
    }
    cases.push_back({"hint count above OMEGA", many_hints, m, many_hints.size()});
    return cases;
}

// cuts are ascending offsets from the start of the message, not piece lengths, and must not exceed
// its size; a descending one would make cut - at wrap around. A repeated offset sends an empty
// piece. The rest after the last cut is always sent, even if empty. Setup steps must succeed, and
// only the final verdict is returned.
int32_t verify_streamed(const key_pair& k, const verify_case& c, const std::vector<size_t>& cuts) {
    sig_stream st;
    EXPECT_EQ(ns::sig_verify_init(&st, k.pk.data(), k.pk.size()), 0);
    size_t at = 0;
    for (size_t cut : cuts) {
        EXPECT_EQ(ns::sig_stream_update(&st, c.m.data() + at, cut - at), 0);
        at = cut;
    }
    EXPECT_EQ(ns::sig_stream_update(&st, c.m.data() + at, c.m.size() - at), 0);
    return ns::sig_verify_final(&st, k.pk.data(), k.pk.size(), c.sn.data(), c.sn_len);
}

TEST_F(InterfaceTest, PreparedAndStreamedVerificationAgreeWithVerify) {
    prepared keys_p(keys);
    ASSERT_NE(keys_p.pk, nullptr);
    message.assign(40, 0x33);
    int valid = 0;
    for (const auto& c : verify_cases(keys, message, rnd)) {
        const int32_t expected = sig_verify(keys.pk.data(), keys.pk.size(), c.sn.data(), c.sn_len, c.m.data(), c.m.size());
        // Counts the accepted cases. The check for exactly one after the loop keeps the agreement
        // meaningful: paths that all refused, or all accepted, everything would agree too.
        valid += expected == 0;
        EXPECT_EQ(sig_verify_prepared(keys_p.pk, c.sn.data(), c.sn_len, c.m.data(), c.m.size()), expected) << c.name;
        EXPECT_EQ(verify_streamed(keys, c, {}), expected) << c.name;
        // For the 40-byte message the cuts are 13, 13 and 20, giving pieces of 13, 0, 7 and 20
        // bytes. For the one-byte message they are all 0, so three empty updates come before the
        // only byte.
        EXPECT_EQ(verify_streamed(keys, c, {c.m.size() / 3, c.m.size() / 3, c.m.size() / 2}), expected) << c.name;
    }
    EXPECT_EQ(valid, 1);
    // The public key bytes only fill the signature argument; the null handle alone must lead to
    // the refusal.
    EXPECT_EQ(sig_verify_prepared(nullptr, keys.pk.data(), P.sig_len, nullptr, 0), -1);
}

// ---- Streams --------------------------------------------------------------

sn_bytes sign_streamed(const key_pair& k, const std::vector<uint8_t>& m, const std::vector<size_t>& cuts,
                       const seed_bytes& rnd) {
    sig_stream st;
    sn_bytes sn{};
    uint64_t len = 0;
    // The same secret key is handed over at init and again at the final call, while the randomness
    // is needed only at the end. The cuts follow the same rules as in verify_streamed.
    EXPECT_EQ(ns::sig_sign_init(&st, k.sk.data(), k.sk.size()), 0);
    size_t at = 0;
    for (size_t cut : cuts) {
        EXPECT_EQ(ns::sig_stream_update(&st, m.data() + at, cut - at), 0);
        at = cut;
    }
    EXPECT_EQ(ns::sig_stream_update(&st, m.data() + at, m.size() - at), 0);
    EXPECT_EQ(ns::sig_sign_final(&st, k.sk.data(), k.sk.size(), rnd.data(), rnd.size(), sn.data(), &len), 0);
    EXPECT_EQ(len, sn.size());
    // The final call wipes the stream.
    EXPECT_TRUE(std::all_of(std::begin(st.opaque_), std::end(st.opaque_), [](uint64_t w) { return w == 0; }));
    return sn;
}

// Every split point of a message that crosses the first block boundaries of
// tr || m (tr is 64 bytes, so the message starts block-aligned).
TEST_F(InterfaceTest, StreamedSigningEqualsOneShotAtEverySplit) {
    std::vector<uint8_t> m(150);
    // As 7 is odd, the 150 values are all different modulo 256, so a lost, repeated or misplaced
    // byte changes the message.
    for (size_t i = 0; i < m.size(); ++i) m[i] = static_cast<uint8_t>(i * 7);
    const sn_bytes expected = sign_with(keys, m, rnd);
    EXPECT_EQ(sign_streamed(keys, m, {}, rnd), expected);
    // Both ends are included: cut 0 starts with an empty piece and cut 150 ends with one.
    for (size_t cut = 0; cut <= m.size(); ++cut) {
        ASSERT_EQ(sign_streamed(keys, m, {cut}, rnd), expected) << cut;
    }
    // The pieces are 0, 0, 63, 1, 0, 1, 62, 1, 22 and 0 bytes, then an empty rest. They stop just
    // before, on and just after offset 64, and just before and on 128, with empty updates at the
    // start, on a boundary and at the end.
    EXPECT_EQ(sign_streamed(keys, m, {0, 0, 63, 64, 64, 65, 127, 128, 150, 150}, rnd), expected);
}

TEST_F(InterfaceTest, StreamedLongMessageEqualsOneShotForRandomSplits) {
    // A fixed seed makes the message and the splits the same in every run.
    std::mt19937 rng(5);
    std::vector<uint8_t> m(20000);
    for (auto& b : m) b = static_cast<uint8_t>(rng());
    const sn_bytes expected = sign_with(keys, m, rnd);
    for (int trial = 0; trial < 4; ++trial) {
        std::vector<size_t> cuts;
        for (size_t at = 0; at < m.size();) {
            // The minimum clamps the last piece: from 19800 a draw of 500 would give 20300 and
            // becomes 20000. The loop therefore ends with a cut at the message's end, and a draw
            // of 0 merely repeats a cut.
            at = std::min(m.size(), at + rng() % 700);  // pieces of 0 .. 699 bytes
            cuts.push_back(at);
        }
        const sn_bytes sn = sign_streamed(keys, m, cuts, rnd);
        EXPECT_EQ(sn, expected) << trial;
        verify_case c{"long", sn, m, sn.size()};
        EXPECT_EQ(verify_streamed(keys, c, cuts), 0) << trial;
    }
}

// Misuse of a stream: -1, and a final call writes nothing.
TEST_F(InterfaceTest, MisusedStreamsAreRefused) {
    key_pair other;
    {
        // Another seed than the 11 of SetUp, to get a different key pair. The signing calls below
        // take rnd explicitly, so the reseeded generator does not affect them.
        seed_generator(12);
        other = make_keys();
    }
    const sn_bytes good = sign_with(keys, message, rnd);
    struct misuse {
        const char* name;
        // Performs whatever calls lead up to the misuse and returns the result of the one that
        // must be refused.
        std::function<int32_t(sig_stream&, uint8_t* out, uint64_t* len)> run;
    };
    auto sign_final = [&](sig_stream& st, const key_pair& k, uint8_t* out, uint64_t* len) {
        return ns::sig_sign_final(&st, k.sk.data(), k.sk.size(), rnd.data(), rnd.size(), out, len);
    };
    const std::vector<misuse> cases = {
        {"update before init", [&](sig_stream& st, uint8_t*, uint64_t*) {
             return ns::sig_stream_update(&st, message.data(), message.size());
         }},
        {"final before init", [&](sig_stream& st, uint8_t* out, uint64_t* len) { return sign_final(st, keys, out, len); }},
        {"init with a wrong key length", [&](sig_stream& st, uint8_t*, uint64_t*) {
             return ns::sig_sign_init(&st, keys.sk.data(), keys.sk.size() - 1);
         }},
        {"update after a refused init", [&](sig_stream& st, uint8_t*, uint64_t*) {
             // The result of this init is dropped on purpose: the point is that a refused init
             // leaves a stream that takes no data.
             ns::sig_sign_init(&st, keys.sk.data(), 1);
             return ns::sig_stream_update(&st, message.data(), message.size());
         }},
        {"sign final of a verify stream", [&](sig_stream& st, uint8_t* out, uint64_t* len) {
             ns::sig_verify_init(&st, keys.pk.data(), keys.pk.size());
             return sign_final(st, keys, out, len);
         }},
        {"verify final of a sign stream", [&](sig_stream& st, uint8_t*, uint64_t*) {
             ns::sig_sign_init(&st, keys.sk.data(), keys.sk.size());
             return ns::sig_verify_final(&st, keys.pk.data(), keys.pk.size(), good.data(), good.size());
         }},
        {"final with another key", [&](sig_stream& st, uint8_t* out, uint64_t* len) {
             // A stream belongs to the key it was started with. Both keys have the right length
             // here, so only their content can tell them apart.
             ns::sig_sign_init(&st, keys.sk.data(), keys.sk.size());
             return sign_final(st, other, out, len);
         }},
        {"final with a wrong rnd length", [&](sig_stream& st, uint8_t* out, uint64_t* len) {
             ns::sig_sign_init(&st, keys.sk.data(), keys.sk.size());
             return ns::sig_sign_final(&st, keys.sk.data(), keys.sk.size(), rnd.data(), 63, out, len);
         }},
        {"final after final", [&](sig_stream& st, uint8_t* out, uint64_t* len) {
             ns::sig_sign_init(&st, keys.sk.data(), keys.sk.size());
             // The first, valid final writes to its own buffer. out and len then keep their
             // markers and show whether the second final wrote anything.
             uint8_t first[P.sig_len];
             uint64_t first_len;
             EXPECT_EQ(sign_final(st, keys, first, &first_len), 0);
             return sign_final(st, keys, out, len);
         }},
        {"update after final", [&](sig_stream& st, uint8_t*, uint64_t*) {
             ns::sig_verify_init(&st, keys.pk.data(), keys.pk.size());
             // The verdict plays no part, as good signs a message that was never fed in. The
             // stream is finished by the call either way.
             ns::sig_verify_final(&st, keys.pk.data(), keys.pk.size(), good.data(), good.size());
             return ns::sig_stream_update(&st, message.data(), message.size());
         }},
        // The pointer is never read: the length is refused first.
        {"total past the message limit", [&](sig_stream& st, uint8_t*, uint64_t*) {
             ns::sig_sign_init(&st, keys.sk.data(), keys.sk.size());
             EXPECT_EQ(ns::sig_stream_update(&st, message.data(), message.size()), 0);
             // With 6 bytes already taken, this asks for kMaxMessageBytes - 5 more, a total of one
             // byte over the limit. The piece alone would still fit, so the check has to count
             // what came before.
             return ns::sig_stream_update(&st, message.data(), detail::kMaxMessageBytes - message.size() + 1);
         }},
    };
    for (const auto& c : cases) {
        // Zeroed explicitly, because the cases without an init depend on a defined state that the
        // entries recognise as not started.
        sig_stream st{};
        std::vector<uint8_t> out(P.sig_len, 0xA5);
        uint64_t len = 0x5A5A;
        EXPECT_EQ(c.run(st, out.data(), &len), -1) << c.name;
        EXPECT_TRUE(untouched(out, 0xA5)) << c.name;
        EXPECT_EQ(len, 0x5A5Au) << c.name;
    }
    // At the limit itself the update is taken (and its bytes would be read).
    sig_stream st;
    ASSERT_EQ(ns::sig_sign_init(&st, keys.sk.data(), keys.sk.size()), 0);
    EXPECT_EQ(ns::sig_stream_update(&st, message.data(), 0), 0);
}

}  // namespace
}  // namespace tamok::TAMOK_SCHEME_NS::testing
