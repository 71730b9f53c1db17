// SPDX-License-Identifier: Apache-2.0 OR MIT
// The SM3 Hash_DRBG against a model built from OpenSSL's SM3 and BIGNUM.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <cstring>
#include <string>

#include "tests/utils/malloc_hook.h"
#include "tests/utils/ref.h"
#include "rng/drng.h"

namespace tamok::test {
namespace {

constexpr std::size_t kSeed = 55;

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes r;
    for (const Bytes& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
}

// Hash_df(S) for 440 bits: SM3(01 || 000001B8 || S) || first 23 bytes of SM3(02 || ...).
Bytes model_df(const Bytes& s) {
    const Digest h1 = openssl_sm3(cat({{0x01, 0x00, 0x00, 0x01, 0xB8}, s}));
    const Digest h2 = openssl_sm3(cat({{0x02, 0x00, 0x00, 0x01, 0xB8}, s}));
    Bytes r(kSeed);
    std::memcpy(r.data(), h1.data(), 32);
    std::memcpy(r.data() + 32, h2.data(), kSeed - 32);
    return r;
}

// Sum of big-endian byte strings modulo 2^440, with OpenSSL's big numbers.
Bytes add440(std::initializer_list<Bytes> terms) {
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* acc = BN_new();
    BIGNUM* x = BN_new();
    BN_zero(acc);
    for (const Bytes& t : terms) {
        BN_bin2bn(t.data(), static_cast<int>(t.size()), x);
        BN_add(acc, acc, x);
    }
    BN_mask_bits(acc, 440);
    Bytes r(kSeed);
    BN_bn2binpad(acc, r.data(), static_cast<int>(kSeed));
    BN_free(x);
    BN_free(acc);
    BN_CTX_free(ctx);
    return r;
}

struct ModelDrbg {
    Bytes v = Bytes(kSeed), c = Bytes(kSeed), rc = Bytes(kSeed);

    explicit ModelDrbg(const drng_state& st)
        : v(st.V, st.V + kSeed), c(st.C, st.C + kSeed), rc(st.reseed_counter, st.reseed_counter + kSeed) {}
    explicit ModelDrbg(const Bytes& seed) {
        v = model_df(seed);
        c = model_df(cat({{0x00}, v}));
        rc.back() = 1;
    }
    Bytes generate(uint64_t bits) {
        Bytes out;
        Bytes data = v;
        while (8 * out.size() < bits) {
            const Digest w = openssl_sm3(data);
            out.insert(out.end(), w.begin(), w.end());
            data = add440({data, {0x01}});
        }
        out.resize(static_cast<std::size_t>((bits + 7) / 8));
        if (bits % 8 != 0) out.back() = static_cast<uint8_t>(out.back() & (0xFF << (8 - bits % 8)));
        const Digest h = openssl_sm3(cat({{0x03}, v}));
        v = add440({v, Bytes(h.begin(), h.end()), c, rc});
        rc = add440({rc, {0x01}});
        return out;
    }
    void expect_state(const drng_state& st) const {
        EXPECT_EQ(Bytes(st.V, st.V + kSeed), v);
        EXPECT_EQ(Bytes(st.C, st.C + kSeed), c);
        EXPECT_EQ(Bytes(st.reseed_counter, st.reseed_counter + kSeed), rc);
    }
};

Bytes draw(drng_state& st, uint64_t bits) {
    const std::size_t n = static_cast<std::size_t>((bits + 7) / 8);
    Bytes out(n + 8, 0xA5);
    EXPECT_EQ(get_random_number(&st, out.data(), bits), 0);
    for (std::size_t i = n; i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5) << "written past the end";
    out.resize(n);
    return out;
}

Bytes v_of(const drng_state& st) { return Bytes(st.V, st.V + kSeed); }

TEST(Drng, GlobalStartsAllZero) {
    const drng_state zero{};
    EXPECT_EQ(0, std::memcmp(&drng_algorithm, &zero, sizeof zero));
}

TEST(Drng, InstantiateAndGenerateMatchModel) {
    std::mt19937_64 rng(21);
    // Short seeds are hashed at their own length (the work buffer's zero
    // padding is not part of the derivation); long seeds as a whole.
    for (std::size_t len : std::initializer_list<std::size_t>{0, 1, 32, 54, 55, 56, 200}) {
        const Bytes seed = random_bytes(rng, len);
        drng_state st;
        std::memset(&st, 0xCC, sizeof st);
        ASSERT_EQ(init_random_number(&st, seed.data(), len), 0);
        ModelDrbg model(seed);
        model.expect_state(st);
        for (uint64_t bits : std::initializer_list<uint64_t>{512, 0, 1, 32, 256, 257, 1024, 1000, 7}) {
            EXPECT_EQ(draw(st, bits), model.generate(bits)) << "seed " << len << " bits " << bits;
            model.expect_state(st);
        }
    }
}

TEST(Drng, RequestEdgeCases) {
    const uint8_t seed[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                              17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    drng_state st;
    ASSERT_EQ(init_random_number(&st, seed, sizeof seed), 0);
    EXPECT_EQ(st.reseed_counter[kSeed - 1], 1);
    const drng_state start = st;
    const Digest sv = openssl_sm3(v_of(st));
    const Digest sv1 = openssl_sm3(add440({v_of(st), {0x01}}));

    // 0 bits: nothing written, V and the counter still advance.
    uint8_t guard = 0x77;
    EXPECT_EQ(get_random_number(&st, &guard, 0), 0);
    EXPECT_EQ(guard, 0x77);
    EXPECT_NE(v_of(st), v_of(start));
    EXPECT_EQ(st.reseed_counter[kSeed - 1], 2);

    // 32 bits = first four bytes of SM3(V).
    st = start;
    EXPECT_EQ(draw(st, 32), Bytes(sv.begin(), sv.begin() + 4));
    // 257 bits = SM3(V) || top bit of SM3(V + 1).
    st = start;
    Bytes want(sv.begin(), sv.end());
    want.push_back(static_cast<uint8_t>(sv1[0] & 0x80));
    EXPECT_EQ(draw(st, 257), want);
    // One 512 request = SM3(V) || SM3(V + 1); two 256 requests differ after 32 bytes.
    st = start;
    const Bytes one512 = draw(st, 512);
    want.assign(sv.begin(), sv.end());
    want.insert(want.end(), sv1.begin(), sv1.end());
    EXPECT_EQ(one512, want);
    st = start;
    const Bytes first = draw(st, 256), second = draw(st, 256);
    EXPECT_EQ(first, Bytes(one512.begin(), one512.begin() + 32));
    EXPECT_NE(second, Bytes(one512.begin() + 32, one512.end()));

    // Re-instantiating with the same seed reproduces the sequence.
    drng_state again;
    ASSERT_EQ(init_random_number(&again, seed, sizeof seed), 0);
    EXPECT_EQ(0, std::memcmp(&again, &start, sizeof again));
    EXPECT_EQ(draw(again, 512), one512);

    // The counter reads n + 1 after n calls.
    ASSERT_EQ(init_random_number(&st, seed, sizeof seed), 0);
    for (int i = 0; i < 300; ++i) draw(st, i % 3 == 0 ? 0 : 8);
    EXPECT_EQ(Bytes(st.reseed_counter, st.reseed_counter + kSeed), add440({{0x01, 0x2D}}));
}

TEST(Drng, ArithmeticCarriesAcrossAllBytes) {
    // data = V = 2^440 - 1: the second block hashes data + 1 = 0, and the
    // update wraps modulo 2^440.
    drng_state st;
    std::memset(st.V, 0xFF, kSeed);
    std::memset(st.C, 0xFF, kSeed);
    std::memset(st.reseed_counter, 0xFF, kSeed);
    ModelDrbg model(st);
    const Bytes out = draw(st, 512);
    const Digest zero = openssl_sm3(Bytes(kSeed, 0));
    EXPECT_EQ(Bytes(out.begin() + 32, out.end()), Bytes(zero.begin(), zero.end()));
    EXPECT_EQ(out, model.generate(512));
    model.expect_state(st);
    EXPECT_EQ(Bytes(st.reseed_counter, st.reseed_counter + kSeed), Bytes(kSeed, 0));

    // From the all-zero (uninstantiated) state it runs deterministically.
    drng_state z{};
    ModelDrbg mz(z);
    EXPECT_EQ(draw(z, 300), mz.generate(300));
    mz.expect_state(z);
}

TEST(Drng, GenerateDoesNotAllocate) {
    drng_state st{};
    uint8_t out[128];
    MallocFailer counter(0);
    EXPECT_EQ(get_random_number(&st, out, 1024), 0);
    EXPECT_EQ(counter.calls(), 0u);
}

constexpr std::string_view kAllocMsg = "ERROR: Memory allocation failed at utils/drng.cpp, line ";

// Failing each allocation of an instantiation (the work buffer and the two
// strings of each Hash_df) leaves -2, the message and an all-zero state.
TEST(Drng, InstantiationAllocationFailures) {
    const uint8_t seed[32] = {42};
    uint64_t total = 0;
    {
        drng_state st;
        MallocFailer counter(0);
        ASSERT_EQ(init_random_number(&st, seed, sizeof seed), 0);
        total = counter.calls();
    }
    EXPECT_EQ(total, 5u);
    const drng_state zero{};
    for (uint64_t k = 1; k <= total; ++k) {
        drng_state st;
        std::memset(&st, 0xCC, sizeof st);
        testing::internal::CaptureStderr();
        int rc;
        {
            MallocFailer fail(k);
            rc = init_random_number(&st, seed, sizeof seed);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, -2) << "failing allocation " << k;
        EXPECT_TRUE(is_reports(err, {kAllocMsg})) << err;
        EXPECT_EQ(0, std::memcmp(&st, &zero, sizeof st)) << "failing allocation " << k;
    }
    // Seed material too long for Hash_df's length field is refused before any allocation.
    drng_state st;
    std::memset(&st, 0xCC, sizeof st);
    testing::internal::CaptureStderr();
    MallocFailer counter(0);
    EXPECT_EQ(init_random_number(&st, seed, UINT64_MAX / 8), -2);
    EXPECT_EQ(counter.calls(), 0u);
    EXPECT_TRUE(is_reports(testing::internal::GetCapturedStderr(), {kAllocMsg}));
    EXPECT_EQ(0, std::memcmp(&st, &zero, sizeof st));
}

TEST(Drng, DerivationFunction) {
    std::mt19937_64 rng(22);
    for (std::size_t len : std::initializer_list<std::size_t>{0, 3, 55, 56, 300}) {
        const Bytes in = random_bytes(rng, len);
        Bytes buf = in;
        buf.resize(std::max<std::size_t>(len, kSeed), 0x99);
        ASSERT_EQ(SM3_df(buf.data(), len), 0);
        EXPECT_EQ(Bytes(buf.begin(), buf.begin() + kSeed), model_df(in)) << len;
        // Failure of either allocation leaves the buffer as it was.
        for (uint64_t k : std::initializer_list<uint64_t>{1, 2}) {
            Bytes b2 = in;
            b2.resize(std::max<std::size_t>(len, kSeed), 0x99);
            const Bytes before = b2;
            testing::internal::CaptureStderr();
            int rc;
            {
                MallocFailer fail(k);
                rc = SM3_df(b2.data(), len);
            }
            EXPECT_TRUE(is_reports(testing::internal::GetCapturedStderr(), {kAllocMsg}));
            EXPECT_EQ(rc, -2);
            EXPECT_EQ(b2, before);
        }
    }
}

}  // namespace
}  // namespace tamok::test
