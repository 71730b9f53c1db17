// SPDX-License-Identifier: Apache-2.0 OR MIT
// The C++ layer of <tamok/sign.hpp>, all three sets in one program, held
// byte for byte against the C-style functions it wraps: same seed, same keys
// and signatures as sig_keygen_from_seed / sig_sign_with_rnd, and a Generator
// draws what drng_algorithm seeded alike would.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "tamok/sign.hpp"

namespace {

using bytes = std::vector<uint8_t>;
using rnd_bytes = std::array<uint8_t, 64>;

// These are checked by the compiler, so a mismatch breaks the build before a test runs. The typed
// sizes must equal the C macros, and using sizes() here also requires it to work in constant
// expressions.
static_assert(tamok::set_a::PublicKey::size == TAMOK_A_PK_BYTES);
static_assert(tamok::set_b::SecretKey::size == TAMOK_B_SK_BYTES);
static_assert(tamok::set_c::Signature::size == TAMOK_C_SIG_BYTES);
static_assert(tamok::sizes(tamok::Set::b).signature == tamok::set_b::Signature::size);
static_assert(tamok::set_c::PublicKey::set == tamok::Set::c);

// Secrets move and are never copied; a generator is neither.
static_assert(!std::is_copy_constructible_v<tamok::set_b::SecretKey>);
static_assert(!std::is_copy_assignable_v<tamok::set_b::SecretKey>);
// A move that cannot throw lets containers and other owners relocate a key without a half-done
// state to recover from.
static_assert(std::is_nothrow_move_constructible_v<tamok::set_b::SecretKey>);
static_assert(!std::is_copy_constructible_v<tamok::AnySecretKey>);
static_assert(!std::is_copy_constructible_v<tamok::set_b::PreparedSecretKey>);
static_assert(std::is_nothrow_move_constructible_v<tamok::set_b::PreparedPublicKey>);
// A copied generator would hold the same state as its source and hand out the same bytes again, so
// neither copy nor move is allowed.
static_assert(!std::is_copy_constructible_v<tamok::Generator>);
static_assert(!std::is_move_constructible_v<tamok::Generator>);
static_assert(std::is_copy_constructible_v<tamok::set_b::PublicKey>);
// A stream keeps a pointer to its key: a temporary key does not bind.
static_assert(!std::is_constructible_v<tamok::set_b::Signer, tamok::set_b::SecretKey&&>);
static_assert(!std::is_constructible_v<tamok::set_b::Verifier, tamok::set_b::PublicKey&&>);

// Repeatable data: byte i is step * i + 7 modulo 256, so step 5 gives 7, 12, 17 and so on. A step
// of 0 repeats 7, and n = 0 gives an empty message.
bytes pattern(std::size_t n, uint8_t step) {
    bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(step * i + 7);
    return b;
}

// Shared seed material. Any two generators started from it must draw the same bytes, and the
// comparisons between generators below depend on that.
const bytes kSeedMaterial = pattern(48, 5);

// Fixture for the tests that run once per set. T is the traits type of a set: the aliases name the
// typed classes under test, while c_keygen and c_sign call T's C functions directly to produce the
// bytes those classes must match. Tests reach the members through this-> or TestFixture because
// the base class depends on the template parameter.
template <class T>
class CxxApi : public ::testing::Test {
protected:
    using PublicKey = tamok::detail::PublicKey<T>;
    using SecretKey = tamok::detail::SecretKey<T>;
    using Signature = tamok::detail::Signature<T>;

    // A fixed 64-byte seed or randomness: byte i is step * i + 1 modulo 256, so step 3 gives 1, 4,
    // 7. Different steps agree in the first byte and differ in the second.
    static rnd_bytes fixed(uint8_t step) {
        rnd_bytes r{};
        for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<uint8_t>(step * i + 1);
        return r;
    }
    // The C key pair for a seed.
    static std::pair<bytes, bytes> c_keygen(const rnd_bytes& seed) {
        // The C function writes through bare pointers, so both vectors must have their full size
        // before the call.
        bytes pk(PublicKey::size), sk(SecretKey::size);
        uint64_t pk_len = 0, sk_len = 0;
        // EXPECT and not ASSERT, as ASSERT returns without a value and does not compile in a
        // function that returns one.
        EXPECT_EQ(T::keygen_from_seed(seed.data(), seed.size(), pk.data(), &pk_len, sk.data(), &sk_len), 0);
        return {pk, sk};
    }
    // The reference signature. Randomness is passed in, so the same key, message and rnd give
    // bytes that can be compared with the typed sign().
    static bytes c_sign(const bytes& sk, const bytes& m, const rnd_bytes& rnd) {
        bytes sn(Signature::size);
        uint64_t len = 0;
        EXPECT_EQ(T::sign_with_rnd(sk.data(), sk.size(), m.data(), m.size(), rnd.data(), rnd.size(), sn.data(), &len), 0);
        return sn;
    }
    // Takes anything with begin() and end() and copies it, so the result stays valid after the key
    // it came from has been moved from or wiped.
    static bytes to_vec(auto span) { return bytes(span.begin(), span.end()); }
};

using SetTraits = ::testing::Types<tamok::detail::set_a_traits, tamok::detail::set_b_traits,
                                   tamok::detail::set_c_traits>;
// Instantiates each TYPED_TEST once per traits type, with TypeParam as that type.
TYPED_TEST_SUITE(CxxApi, SetTraits);

TYPED_TEST(CxxApi, SameSeedSameBytesAsTheCFunctions) {
    const rnd_bytes seed = this->fixed(3), rnd = this->fixed(11);
    const bytes m = pattern(100, 9);
    const auto [c_pk, c_sk] = this->c_keygen(seed);
    const auto kp = tamok::detail::keygen_from_seed<TypeParam>(seed);
    EXPECT_EQ(this->to_vec(kp.public_key.bytes()), c_pk);
    EXPECT_EQ(this->to_vec(kp.secret_key.bytes()), c_sk);
    EXPECT_FALSE(kp.secret_key.empty());

    // sign and verify are called without a namespace throughout these tests; argument-dependent
    // lookup finds them through the key type, for plain and prepared keys alike.
    const auto sig = sign(kp.secret_key, m, rnd);
    EXPECT_EQ(this->to_vec(sig.bytes()), this->c_sign(c_sk, m, rnd));
    EXPECT_TRUE(verify(kp.public_key, m, sig));
    // Same length as m and the same first byte, 7; they part at the second, 17 against 16. The
    // refusal thus rests on content, not on length.
    const bytes other = pattern(100, 10);
    EXPECT_FALSE(verify(kp.public_key, other, sig));
}

// A Generator seeded with S hands out what drng_algorithm seeded with S
// does: keygen and sign through it equal sig_keygen and sig_sign.
TYPED_TEST(CxxApi, GeneratorDrawsAsTheGlobalGenerator) {
    // The C sig_keygen and sig_sign take their randomness from the global drng_algorithm, so it is
    // seeded here afresh, whatever earlier tests drew from it.
    ASSERT_EQ(init_random_number(&drng_algorithm, kSeedMaterial.data(), kSeedMaterial.size()), 0);
    tamok::Generator gen(kSeedMaterial);
    const bytes m = pattern(33, 1);
    // There is no reseeding between rounds: the second round matches only if both generators have
    // moved on by the same amount in the first.
    for (int round = 0; round < 2; ++round) {
        bytes pk(TestFixture::PublicKey::size), sk(TestFixture::SecretKey::size), sn(TestFixture::Signature::size);
        uint64_t pk_len = 0, sk_len = 0, sn_len = 0;
        // The namespaced twins of sig_keygen / sig_sign of this set.
        const auto c_keygen = [&] {
            // Each set has its functions in its own namespace, so the branch is picked at compile
            // time from the traits.
            if constexpr (TypeParam::set == tamok::Set::a) return tamok::set_a::sig_keygen(pk.data(), &pk_len, sk.data(), &sk_len);
            else if constexpr (TypeParam::set == tamok::Set::b) return tamok::set_b::sig_keygen(pk.data(), &pk_len, sk.data(), &sk_len);
            else return tamok::set_c::sig_keygen(pk.data(), &pk_len, sk.data(), &sk_len);
        };
        const auto c_sign = [&] {
            if constexpr (TypeParam::set == tamok::Set::a) return tamok::set_a::sig_sign(sk.data(), sk.size(), m.data(), m.size(), sn.data(), &sn_len);
            else if constexpr (TypeParam::set == tamok::Set::b) return tamok::set_b::sig_sign(sk.data(), sk.size(), m.data(), m.size(), sn.data(), &sn_len);
            else return tamok::set_c::sig_sign(sk.data(), sk.size(), m.data(), m.size(), sn.data(), &sn_len);
        };
        ASSERT_EQ(c_keygen(), 0);
        // The calls alternate between the two sides, but each generator sees the same sequence of
        // keygen, sign, keygen, sign. Swapping the steps on one side only would make the draws
        // differ.
        const auto kp = tamok::detail::keygen<TypeParam>(gen);
        EXPECT_EQ(this->to_vec(kp.public_key.bytes()), pk) << round;
        EXPECT_EQ(this->to_vec(kp.secret_key.bytes()), sk) << round;
        ASSERT_EQ(c_sign(), 0);
        EXPECT_EQ(this->to_vec(sign(kp.secret_key, m, gen).bytes()), sn) << round;
    }
}

TYPED_TEST(CxxApi, WrongLengthsAreValuesNotCrashes) {
    using PK = typename TestFixture::PublicKey;
    using SK = typename TestFixture::SecretKey;
    using SG = typename TestFixture::Signature;
    // Backing bytes for view(n), which does not check n. Trying a length above this size would
    // read past the end, so the buffer has to grow with the lengths tested.
    const bytes big(tamok::set_c::Signature::size + 1, 0x33);
    const auto view = [&](std::size_t n) { return tamok::bytes_view(big.data(), n); };
    // Besides zero and one byte either way, the sizes of the set's other two objects are tried, so
    // a secret key or signature cannot be parsed as a public key by mistake.
    for (std::size_t n : {std::size_t{0}, PK::size - 1, PK::size + 1, SK::size, SG::size})
        EXPECT_FALSE(PK::from_bytes(view(n))) << n;
    for (std::size_t n : {std::size_t{0}, SK::size - 1, SK::size + 1, PK::size, SG::size})
        EXPECT_FALSE(SK::from_bytes(view(n))) << n;
    for (std::size_t n : {std::size_t{0}, SG::size - 1, SG::size + 1, PK::size, SK::size})
        EXPECT_FALSE(SG::from_bytes(view(n))) << n;
    for (tamok::Set other : {tamok::Set::a, tamok::Set::b, tamok::Set::c}) {
        // The set's own lengths would parse, so it is skipped. For the others the length alone
        // must give the mismatch away, which requires key sizes that differ from set to set.
        if (other == TypeParam::set) continue;
        EXPECT_FALSE(PK::from_bytes(view(tamok::sizes(other).public_key)));
        EXPECT_FALSE(tamok::AnyPublicKey::from_bytes(other, view(PK::size)));
        EXPECT_FALSE(tamok::AnySecretKey::from_bytes(other, view(SK::size)));
    }

    const auto kp = tamok::detail::keygen_from_seed<TypeParam>(this->fixed(4));
    const bytes m = pattern(5, 2);
    const auto sig = sign(kp.secret_key, m, this->fixed(5));
    // Parsed bytes are the bytes; a signature cut or extended by one byte is invalid.
    const auto pk2 = PK::from_bytes(kp.public_key.bytes());
    ASSERT_TRUE(pk2);
    EXPECT_EQ(*pk2, kp.public_key);
    const bytes sig_bytes = this->to_vec(sig.bytes());
    // The bytes carry no more than the signature itself: parsing them gives an object equal to the
    // one they were taken from.
    EXPECT_EQ(SG::from_bytes(sig_bytes).value(), sig);
    EXPECT_TRUE(verify(kp.public_key, m, tamok::bytes_view(sig_bytes)));
    // verify also takes raw bytes, and there a wrong length means false rather than an exception.
    // One byte less, one more and an empty view are tried, then the same on a prepared key.
    EXPECT_FALSE(verify(kp.public_key, m, tamok::bytes_view(sig_bytes.data(), sig_bytes.size() - 1)));
    bytes longer = sig_bytes;
    longer.push_back(0);
    EXPECT_FALSE(verify(kp.public_key, m, longer));
    EXPECT_FALSE(verify(kp.public_key, m, tamok::bytes_view()));
    const tamok::detail::PreparedPublicKey<TypeParam> ppk(kp.public_key);
    EXPECT_FALSE(verify(ppk, m, tamok::bytes_view(sig_bytes.data(), sig_bytes.size() - 1)));
    EXPECT_FALSE(verify(ppk, m, tamok::bytes_view()));
}

// public_key() recomputes the public key; a changed key or an empty one throws.
TYPED_TEST(CxxApi, PublicKeyOfASecretKey) {
    using SK = typename TestFixture::SecretKey;
    const auto kp = tamok::detail::keygen_from_seed<TypeParam>(this->fixed(8));
    // The secret key is enough to recompute the public key, and the result must equal the one
    // keygen returned.
    EXPECT_EQ(kp.secret_key.public_key(), kp.public_key);
    bytes changed = this->to_vec(kp.secret_key.bytes());
    changed[SK::size - 1] ^= 1;  // a bit of t0
    // The length is still right, so from_bytes must accept the changed key. The expected
    // tamok::Error then comes from public_key(), when the recomputation does not fit the key.
    EXPECT_THROW((void)SK::from_bytes(changed).value().public_key(), tamok::Error);
    SK moved = SK::from_bytes(kp.secret_key.bytes()).value();
    SK taker = std::move(moved);
    // A key emptied by a move throws std::logic_error, a different exception from the one for
    // altered content, because here the caller misused the object.
    EXPECT_THROW((void)moved.public_key(), std::logic_error);
    EXPECT_EQ(taker.public_key(), kp.public_key);
}

TYPED_TEST(CxxApi, MovedFromSecretKeyIsWipedAndRefused) {
    auto kp = tamok::detail::keygen_from_seed<TypeParam>(this->fixed(6));
    // Taken before the move, since the move wipes the source and leaves nothing to compare with.
    const bytes original = this->to_vec(kp.secret_key.bytes());
    typename TestFixture::SecretKey moved = std::move(kp.secret_key);
    EXPECT_EQ(this->to_vec(moved.bytes()), original);
    EXPECT_TRUE(kp.secret_key.empty());
    const auto& gone = kp.secret_key;  // reading a moved-from key is defined here: it is empty
    EXPECT_TRUE(std::all_of(gone.bytes().begin(), gone.bytes().end(), [](uint8_t b) { return b == 0; }));
    // An emptied key must be refused on each path that would sign with it: directly, when
    // prepared, and when a stream is opened.
    EXPECT_THROW((void)sign(gone, bytes{}, this->fixed(1)), std::logic_error);
    EXPECT_THROW(tamok::detail::PreparedSecretKey<TypeParam>{gone}, std::logic_error);
    EXPECT_THROW(tamok::detail::Signer<TypeParam>{gone}, std::logic_error);

    // Move assignment wipes its source too and keeps working keys working.
    kp.secret_key = std::move(moved);
    // The assignment above went into a key that had itself been moved from, so an empty key must
    // be a valid target and sign again afterwards.
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(this->to_vec(kp.secret_key.bytes()), original);
    EXPECT_TRUE(verify(kp.public_key, bytes{}, sign(kp.secret_key, bytes{}, this->fixed(2))));
}

// The destructor wipes: run it on a key built in a buffer of our own and
// read the buffer afterwards.
TYPED_TEST(CxxApi, DestroyedSecretKeyLeavesNoBytes) {
    using SK = typename TestFixture::SecretKey;
    // The storage belongs to the test, not to the key, so it can still be inspected after the
    // key's destructor has run. It must be aligned for SK to be built in it.
    alignas(SK) unsigned char storage[sizeof(SK)];
    const auto kp = tamok::detail::keygen_from_seed<TypeParam>(this->fixed(7));
    SK* key = ::new (storage) SK(SK::from_bytes(kp.secret_key.bytes()).value());
    // A view into kp.secret_key, not a copy; kp has to stay alive and unmoved while holds_secret
    // searches for it.
    const auto secret = kp.secret_key.bytes();
    // Looks for the first 64 secret bytes anywhere in the storage, so the test does not depend on
    // where SK places them inside the object.
    const auto holds_secret = [&] {
        return std::search(storage, storage + sizeof storage, secret.begin(), secret.begin() + 64) !=
               storage + sizeof storage;
    };
    // This check gives the later one its meaning: the search must find the secret while the key
    // lives, or not finding it afterwards would prove nothing.
    ASSERT_TRUE(holds_secret());
    // An object made by placement new is ended by an explicit destructor call; the array itself
    // only goes out of scope.
    key->~SK();
    EXPECT_FALSE(holds_secret());
}

TYPED_TEST(CxxApi, PreparedKeysEqualTheOneShotCalls) {
    const auto kp = tamok::detail::keygen_from_seed<TypeParam>(this->fixed(8));
    const tamok::detail::PreparedSecretKey<TypeParam> psk(kp.secret_key);
    // Not const, unlike the prepared secret key above, because it is moved from near the end of
    // the test.
    tamok::detail::PreparedPublicKey<TypeParam> ppk(kp.public_key);
    for (std::size_t len : {std::size_t{0}, std::size_t{1}, std::size_t{300}}) {
        const bytes m = pattern(len, 13);
        // The cast keeps the low byte: length 300 gives 301, which becomes step 45. Each of the
        // three lengths gets different randomness.
        const rnd_bytes rnd = this->fixed(static_cast<uint8_t>(len + 1));
        const auto sig = sign(psk, m, rnd);
        EXPECT_EQ(sig, sign(kp.secret_key, m, rnd)) << len;
        EXPECT_TRUE(verify(ppk, m, sig)) << len;
        bytes bad = this->to_vec(sig.bytes());
        bad[bad.size() / 2] ^= 0x10;
        // First the prepared and the plain key must agree on the altered signature, then the next
        // check pins the shared verdict to false.
        EXPECT_EQ(verify(ppk, m, bad), verify(kp.public_key, m, bad)) << len;
        EXPECT_FALSE(verify(ppk, m, bad)) << len;
    }
    // Moved-from prepared keys: the public one verifies nothing, the secret one refuses.
    const auto sig = sign(psk, bytes{}, this->fixed(9));
    tamok::detail::PreparedPublicKey<TypeParam> taken = std::move(ppk);
    EXPECT_TRUE(verify(taken, bytes{}, sig));
    // The emptied public key answers false, because no signature is valid under it. Signing has no
    // such answer to give, so the emptied secret key throws instead.
    EXPECT_FALSE(verify(ppk, bytes{}, sig));
    tamok::detail::PreparedSecretKey<TypeParam> psk2(kp.secret_key);
    tamok::detail::PreparedSecretKey<TypeParam> psk3 = std::move(psk2);
    EXPECT_THROW((void)sign(psk2, bytes{}, this->fixed(9)), std::logic_error);
    EXPECT_EQ(sign(psk3, bytes{}, this->fixed(9)), sig);
}

// Streamed messages equal the one-shot calls at every split of a short
// message into two pieces, and for random pieces (empty ones included) of
// a long one.
TYPED_TEST(CxxApi, StreamsEqualOneShotForEverySplit) {
    const auto kp = tamok::detail::keygen_from_seed<TypeParam>(this->fixed(10));
    const bytes m = pattern(24, 31);
    const rnd_bytes rnd = this->fixed(12);
    const auto expected = sign(kp.secret_key, m, rnd);
    // The bound is inclusive: 24 bytes have 25 cuts, and at cut 0 and cut 24 one of the two pieces
    // is empty.
    for (std::size_t cut = 0; cut <= m.size(); ++cut) {
        const tamok::bytes_view head(m.data(), cut), tail(m.data() + cut, m.size() - cut);
        // Signer and Verifier are built anew for each cut, as finish() ends a stream. Both refer
        // to the keys in kp, which outlives them.
        tamok::detail::Signer<TypeParam> signer(kp.secret_key);
        signer.update(head).update(tail);
        EXPECT_EQ(signer.finish(rnd), expected) << cut;
        tamok::detail::Verifier<TypeParam> verifier(kp.public_key);
        verifier.update(head).update(tail);
        EXPECT_TRUE(verifier.finish(expected)) << cut;
    }

    // The fixed seed makes the pieces the same on every run, since the standard defines the output
    // of std::mt19937. A failure can therefore be repeated.
    std::mt19937 rng(77);
    const bytes big = pattern(20000, 3);
    const auto big_sig = sign(kp.secret_key, big, rnd);
    tamok::detail::Signer<TypeParam> signer(kp.secret_key);
    tamok::detail::Verifier<TypeParam> verifier(kp.public_key);
    // A second verifier fed with the same pieces. A verifier gives one verdict only, so the
    // altered signature needs a stream of its own.
    tamok::detail::Verifier<TypeParam> doubter(kp.public_key);
    // The loop has no step of its own: at moves by the piece just fed. An empty piece leaves it in
    // place, and std::min ends the last piece exactly at the end of the message.
    for (std::size_t at = 0; at < big.size();) {
        const std::size_t n = std::min<std::size_t>(rng() % 700, big.size() - at);  // 0 included
        const tamok::bytes_view piece(big.data() + at, n);
        signer.update(piece);
        verifier.update(piece);
        doubter.update(piece);
        at += n;
    }
    EXPECT_EQ(signer.finish(rnd), big_sig);
    EXPECT_TRUE(verifier.finish(big_sig));
    bytes bad = this->to_vec(big_sig.bytes());
    bad.back() ^= 1;
    EXPECT_FALSE(doubter.finish(bad));
}

TYPED_TEST(CxxApi, FinishedStreamsRefuseFurtherUse) {
    const auto kp = tamok::detail::keygen_from_seed<TypeParam>(this->fixed(14));
    tamok::Generator gen(kSeedMaterial);
    tamok::detail::Signer<TypeParam> signer(kp.secret_key);
    // Finishing without any update signs the empty message, as the one-shot verify on the next
    // line confirms.
    const auto sig = signer.finish(gen);
    EXPECT_TRUE(verify(kp.public_key, bytes{}, sig));
    EXPECT_THROW(signer.update(bytes{1}), std::logic_error);
    EXPECT_THROW((void)signer.finish(gen), std::logic_error);

    tamok::detail::Verifier<TypeParam> verifier(kp.public_key);
    // A ten-byte signature has the wrong length and gives false, yet it uses up the stream. The
    // last line then passes the valid signature of the empty message and must get an exception,
    // not true.
    EXPECT_FALSE(verifier.finish(tamok::bytes_view(sig.bytes().data(), 10)));
    EXPECT_THROW(verifier.update(bytes{1}), std::logic_error);
    EXPECT_THROW((void)verifier.finish(sig), std::logic_error);
}

// A batch gives, item for item, what one verification at a time gives, for
// every thread count (in the caller's thread, fewer and more threads than
// items), with good, altered, misdirected and wrong-length signatures mixed,
// over plain, prepared and run-time keys.
TYPED_TEST(CxxApi, BatchVerifiesAsOneAtATime) {
    const auto kp = tamok::detail::keygen_from_seed<TypeParam>(this->fixed(5));
    const auto other = tamok::detail::keygen_from_seed<TypeParam>(this->fixed(6));
    const tamok::detail::PreparedPublicKey<TypeParam> prepared(kp.public_key);
    const tamok::AnyPublicKey any(kp.public_key);
    // Of the 13 items, 3 and 8 are signed by the other key, 1, 5 and 9 are altered, 6 is cut short
    // and 8 also gets a longer message. That leaves 0, 2, 4, 7, 10, 11 and 12 valid.
    constexpr std::size_t kItems = 13;
    std::vector<bytes> msgs, sigs;
    for (std::size_t i = 0; i < kItems; ++i) {
        // Message i has 10 * i bytes, so item 0 covers the empty message.
        msgs.push_back(pattern(10 * i, static_cast<uint8_t>(i)));
        bytes sig = this->to_vec(sign(i % 5 == 3 ? other.secret_key : kp.secret_key, msgs[i], this->fixed(static_cast<uint8_t>(i))).bytes());
        // The altered position moves with the item: i = 1 changes byte 31 and i = 5 byte 155, with
        // the modulo keeping it inside the signature.
        if (i % 4 == 1) sig[i * 31 % sig.size()] ^= 0x40;  // altered
        if (i == 6) sig.pop_back();                         // wrong length
        // Runs after the signing above, so the signature belongs to the message without the added
        // byte.
        if (i == 8) msgs[i].push_back(0);                   // another message
        sigs.push_back(std::move(sig));
    }
    std::vector<bool> expected;
    for (std::size_t i = 0; i < kItems; ++i) expected.push_back(verify(kp.public_key, msgs[i], sigs[i]));
    // Guards the test data: both verdicts have to occur, or a batch that gave the same answer for
    // all items could pass.
    ASSERT_NE(std::count(expected.begin(), expected.end(), true), 0);
    ASSERT_NE(std::count(expected.begin(), expected.end(), false), 0);

    // Runs the same batch over any key type. The items hold a pointer to the key, so the key must
    // live until verify_batch returns.
    const auto check = [&](const auto& key) {
        using Key = std::remove_cvref_t<decltype(key)>;
        std::vector<tamok::BatchItem<Key>> items;
        for (std::size_t i = 0; i < kItems; ++i) items.push_back({&key, msgs[i], sigs[i]});
        // No count and a count of 0 both leave the choice to the library, 1 stays in the calling
        // thread, 3 is fewer than the 13 items and 64 is more. A failure message prints 99 for the
        // missing count.
        for (std::optional<unsigned> threads : {std::optional<unsigned>(), std::optional<unsigned>(0u),
                                                 std::optional<unsigned>(1u), std::optional<unsigned>(3u),
                                                 std::optional<unsigned>(64u)}) {
            EXPECT_EQ(tamok::verify_batch(std::span<const tamok::BatchItem<Key>>(items), threads), expected)
                << threads.value_or(99);
        }
        bool few[2];
        // The form that writes into a caller's span needs room for each item; two results for 13
        // items is an argument error.
        EXPECT_THROW(tamok::verify_batch(std::span<const tamok::BatchItem<Key>>(items), std::span<bool>(few)),
                     std::invalid_argument);
        // An empty batch is no error, even with threads asked for: it returns an empty result.
        EXPECT_TRUE(tamok::verify_batch(std::span<const tamok::BatchItem<Key>>(), 4u).empty());
    };
    check(kp.public_key);
    check(prepared);
    check(any);
}

// The batch runner's tests are named Threads.*, so that the ThreadSanitizer
// job (./dev.sh tsan) runs them too.
TEST(Threads, BatchThreadCounts) {
    // hardware_concurrency() may return 0 when the number is unknown, and at least one thread is
    // needed.
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_EQ(tamok::detail::batch_threads(1000, std::nullopt), std::min<std::size_t>(hw, 1000));
    EXPECT_EQ(tamok::detail::batch_threads(1000, 0u), std::min<std::size_t>(hw, 1000));
    // The count is the smaller of threads and items, as a thread without an item has nothing to
    // do: 8 threads for 3 items gives 3. Without any items it is still 1, not 0.
    EXPECT_EQ(tamok::detail::batch_threads(3, 8u), 3u);
    EXPECT_EQ(tamok::detail::batch_threads(100, 1u), 1u);
    EXPECT_EQ(tamok::detail::batch_threads(0, 8u), 1u);
}

// Every index runs exactly once, on as many distinct threads as asked (each
// job waits until four threads have shown up, so no thread can take them
// all); with one thread they run in order in the caller's. A throwing job
// stops the handing out and its exception comes back once all have joined.
TEST(Threads, ForEachIndexRunsEachOnceAndPassesTheFirstError) {
    constexpr std::size_t n = 400;
    std::vector<std::atomic<int>> runs(n);
    std::mutex mu;
    std::vector<std::thread::id> ids;
    std::atomic<std::size_t> arrived{0};
    // Each job waits for four registered threads, so the call returns only if four different
    // threads really take an index.
    tamok::detail::for_each_index(n, 4u, [&](std::size_t i) {
        {
            // The lock ends with the inner block, before the wait. Holding it while spinning would
            // keep the other threads from registering, and arrived would never reach 4.
            const std::lock_guard<std::mutex> lock(mu);
            if (std::find(ids.begin(), ids.end(), std::this_thread::get_id()) == ids.end()) {
                ids.push_back(std::this_thread::get_id());
                ++arrived;
            }
        }
        while (arrived.load() < 4) std::this_thread::yield();
        runs[i].fetch_add(1);
    });
    // Read after for_each_index has returned, when all threads have joined, so the counts are
    // final. A skipped index shows as 0 and a repeated one as 2.
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
    EXPECT_EQ(ids.size(), 4u);
    // The calling thread must be one of the four, so it works alongside the others instead of only
    // waiting for them.
    EXPECT_NE(std::find(ids.begin(), ids.end(), std::this_thread::get_id()), ids.end());

    std::vector<std::size_t> order;
    const auto caller = std::this_thread::get_id();
    tamok::detail::for_each_index(5, 1u, [&](std::size_t i) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        // No lock is needed here: with one thread the jobs run in the caller's thread, which the
        // line above checks.
        order.push_back(i);
    });
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4}));

    for (unsigned threads : {1u, 3u}) {
        std::atomic<std::size_t> done{0};
        EXPECT_THROW(tamok::detail::for_each_index(n, threads,
                                                   [&](std::size_t i) {
                                                       // The failing job does not count itself, so done
                                                       // holds only the jobs that ran to their end.
                                                       if (i == 10) throw tamok::Error("item 10");
                                                       ++done;
                                                   }),
                     tamok::Error);
        // In the caller's thread alone nothing after the failing item starts.
        if (threads == 1) {
            // Indexes 0 to 9 have finished when item 10 throws. With three threads the number
            // depends on timing, so only the exception is checked there.
            EXPECT_EQ(done.load(), 10u);
        }
    }
}

// The run-time choice gives what the set's typed classes give from the same
// generator state, and keys of one set do not verify another's signatures.
TEST(CxxApiAnySet, RuntimeSetEqualsTypedSet) {
    const bytes m = pattern(50, 7);
    std::vector<tamok::AnyKeyPair> pairs;
    std::vector<bytes> sigs;
    for (tamok::Set set : {tamok::Set::a, tamok::Set::b, tamok::Set::c}) {
        // Two generators in the same state, one for the run-time calls and one for the typed ones.
        // Both are used for keygen first and sign second, so their draws line up.
        tamok::Generator any_gen(kSeedMaterial), typed_gen(kSeedMaterial);
        auto kp = tamok::keygen(set, any_gen);
        const bytes sig = tamok::sign(kp.secret_key, m, any_gen);
        EXPECT_EQ(kp.public_key.set(), set);
        EXPECT_EQ(kp.secret_key.set(), set);
        EXPECT_EQ(sig.size(), tamok::sizes(set).signature);
        // Turns the run-time set into a type: the lambda gets a tag whose type is the traits of
        // the chosen set, and the typed classes are instantiated from it.
        tamok::detail::with_set(set, [&](auto tag) {
            using T = decltype(tag);
            const auto typed = tamok::detail::keygen<T>(typed_gen);
            const auto typed_sig = sign(typed.secret_key, m, typed_gen);
            EXPECT_TRUE(std::ranges::equal(kp.public_key.bytes(), typed.public_key.bytes()));
            EXPECT_TRUE(std::ranges::equal(kp.secret_key.bytes(), typed.secret_key.bytes()));
            EXPECT_TRUE(std::ranges::equal(sig, typed_sig.bytes()));
            EXPECT_EQ(tamok::AnyPublicKey(typed.public_key), kp.public_key);
        });
        EXPECT_TRUE(tamok::verify(kp.public_key, m, sig));
        const auto parsed = tamok::AnyPublicKey::from_bytes(set, kp.public_key.bytes());
        ASSERT_TRUE(parsed);
        EXPECT_TRUE(tamok::verify(*parsed, m, sig));
        bytes bad = sig;
        bad[7] ^= 4;
        EXPECT_FALSE(tamok::verify(kp.public_key, m, bad));
        EXPECT_FALSE(tamok::verify(kp.public_key, m, tamok::bytes_view()));
        // The pair holds a secret key, which cannot be copied, so it has to be moved. This comes
        // last because kp is left empty.
        pairs.push_back(std::move(kp));
        sigs.push_back(sig);
    }
    // Three keys against three signatures of the same message give nine verdicts, and only the
    // three where key and signature share a set may be true.
    for (std::size_t i = 0; i < pairs.size(); ++i)
        for (std::size_t j = 0; j < sigs.size(); ++j)
            EXPECT_EQ(tamok::verify(pairs[i].public_key, m, sigs[j]), i == j) << i << " " << j;

    // Secret keys of one set parsed as theirs sign alike; moved-from ones are empty and refused.
    auto parsed_sk = tamok::AnySecretKey::from_bytes(tamok::Set::b, pairs[1].secret_key.bytes());
    ASSERT_TRUE(parsed_sk);
    tamok::Generator g1(kSeedMaterial), g2(kSeedMaterial);
    // pairs[1] belongs to set B, as the loop above ran in the order a, b, c. Two fresh generators
    // in the same state supply equal randomness, so the parsed and the original key must give
    // equal signatures.
    EXPECT_EQ(tamok::sign(*parsed_sk, m, g1), tamok::sign(pairs[1].secret_key, m, g2));
    tamok::AnySecretKey taken = std::move(*parsed_sk);
    EXPECT_TRUE(parsed_sk->empty());
    EXPECT_FALSE(taken.empty());
    EXPECT_THROW((void)tamok::sign(*parsed_sk, m, g1), std::logic_error);
}

TEST(CxxApiAnySet, SetNamesAndSizes) {
    struct Case {
        const char* name;
        std::optional<tamok::Set> set;
    };
    // A single letter in either case names a set. Everything else gives no value, including a
    // doubled letter and the name of the namespace.
    for (const Case& c : {Case{"a", tamok::Set::a}, Case{"B", tamok::Set::b}, Case{"c", tamok::Set::c},
                          Case{"", std::nullopt}, Case{"d", std::nullopt}, Case{"aa", std::nullopt},
                          Case{"set_a", std::nullopt}})
        EXPECT_EQ(tamok::parse_set(c.name), c.set) << c.name;
    EXPECT_EQ(tamok::set_name(tamok::Set::c), 'C');
    // A value that names no set: no sizes, no keys, nothing parsed.
    const auto none = static_cast<tamok::Set>(3);
    EXPECT_EQ(tamok::sizes(none).public_key, 0u);
    // The size reported for this value is 0 and the view is empty, so a comparison of lengths
    // alone would accept it. The refusal must come from the set itself.
    EXPECT_FALSE(tamok::AnyPublicKey::from_bytes(none, tamok::bytes_view()));
    EXPECT_FALSE(tamok::AnySecretKey::from_bytes(none, tamok::bytes_view()));
    tamok::Generator gen(kSeedMaterial);
    // keygen has no empty result to return, so an unknown set is reported by an exception instead.
    EXPECT_THROW((void)tamok::keygen(none, gen), std::invalid_argument);
    EXPECT_EQ(tamok::sizes(tamok::Set::a).public_key, tamok::set_a::sig_get_pk_len_bytes());
    EXPECT_EQ(tamok::sizes(tamok::Set::b).secret_key, tamok::set_b::sig_get_sk_len_bytes());
    EXPECT_EQ(tamok::sizes(tamok::Set::c).signature, tamok::set_c::sig_get_sn_len_bytes());
}

// The per-set names are the typed classes; keygen through them draws as above.
TEST(CxxApiNames, SetNamespacesWork) {
    // Two generators with the same seed: the first draws through the set's own names, the second
    // through the detail templates, and the public keys must agree.
    tamok::Generator gen(kSeedMaterial), again(kSeedMaterial);
    auto [pk, sk] = tamok::set_b::keygen(gen);
    const tamok::set_b::Signature sig = tamok::set_b::sign(sk, tamok::as_bytes("hello"), gen);
    EXPECT_TRUE(tamok::set_b::verify(pk, tamok::as_bytes("hello"), sig));
    // The message differs in its last letter only, and the verify of the outer namespace accepts
    // the typed key and signature too.
    EXPECT_FALSE(tamok::verify(pk, tamok::as_bytes("hellO"), sig));
    EXPECT_EQ(pk, tamok::detail::keygen<tamok::detail::set_b_traits>(again).public_key);
    rnd_bytes seed{};
    seed[0] = 1;
    EXPECT_EQ(tamok::set_a::keygen_from_seed(seed).public_key,
              tamok::detail::keygen_from_seed<tamok::detail::set_a_traits>(seed).public_key);
}

// Two generators seeded by the operating system draw different bytes (equal
// 64-byte draws would take a 2^-512 coincidence).
TEST(CxxApiGenerator, OsSeededGeneratorsDiffer) {
    tamok::Generator g1, g2;
    rnd_bytes a{}, b{};
    g1.fill(a);
    g2.fill(b);
    EXPECT_NE(a, b);
    rnd_bytes c{};
    // A second draw from the same generator must differ from its first one, which shows that the
    // state moves on between requests.
    g1.fill(c);
    EXPECT_NE(a, c);
}

TEST(CxxApiGenerator, FillIsOneRequestOfTheGenerator) {
    tamok::Generator gen(kSeedMaterial);
    // A state of the test's own, so the global drng_algorithm is neither used nor changed here.
    drng_state st{};
    ASSERT_EQ(init_random_number(&st, kSeedMaterial.data(), kSeedMaterial.size()), 0);
    // The sizes run on one pair of states without reseeding, so a request that advances one side
    // differently also breaks the sizes after it. 64 and 65 sit next to each other to catch a
    // change in how longer requests are served.
    for (std::size_t n : {std::size_t{1}, std::size_t{64}, std::size_t{65}, std::size_t{0}, std::size_t{200}}) {
        bytes from_gen(n, 0xee), from_c(n, 0xee);
        gen.fill(from_gen);
        // The C function counts in bits, hence 8 * n. It is skipped for n = 0, so an empty fill
        // must leave the generator's state alone; otherwise the 200 bytes that follow would
        // differ.
        if (n != 0) get_random_number(&st, from_c.data(), 8 * n);
        EXPECT_EQ(from_gen, from_c) << n;
    }
}

TEST(Version, MacrosAndFunctionAgree) {
    const std::string expected = std::to_string(TAMOK_SIGN_VERSION_MAJOR) + "." +
                                 std::to_string(TAMOK_SIGN_VERSION_MINOR) + "." +
                                 std::to_string(TAMOK_SIGN_VERSION_PATCH);
    EXPECT_EQ(expected, TAMOK_SIGN_VERSION_STRING);
    EXPECT_STREQ(tamok_sign_version(), TAMOK_SIGN_VERSION_STRING);
    // Two decimal digits each for minor and patch, so 1.2.3 would give 10203 and later versions
    // compare greater as long as both stay below 100.
    EXPECT_EQ(TAMOK_SIGN_VERSION_NUMBER,
              TAMOK_SIGN_VERSION_MAJOR * 10000 + TAMOK_SIGN_VERSION_MINOR * 100 + TAMOK_SIGN_VERSION_PATCH);
}

}  // namespace
