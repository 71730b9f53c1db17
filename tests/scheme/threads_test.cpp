// SPDX-License-Identifier: Apache-2.0 OR MIT
// Threads: many signers and verifiers under shared prepared keys, each with
// its own generator, and concurrent draws from the global generator. Results
// are gathered per thread and checked on the main thread. Run under
// ThreadSanitizer by the tsan preset.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <thread>
#include <vector>

#include "tamok/sign_sets.hpp"

namespace {

namespace b = tamok::set_b;
constexpr int kThreads = 8;
constexpr int kRounds = 3;
using pk_bytes = std::array<uint8_t, 2368>;
using sk_bytes = std::array<uint8_t, 4608>;
using sn_bytes = std::array<uint8_t, 5449>;

void seed_global(uint8_t tag) {
    uint8_t material[48];
    for (int i = 0; i < 48; ++i) material[i] = static_cast<uint8_t>(tag + 5 * i);
    ASSERT_EQ(init_random_number(&drng_algorithm, material, sizeof material), 0);
}

struct signed_item {
    std::vector<uint8_t> m;
    std::array<uint8_t, 64> rnd;
    sn_bytes sn;
    int32_t sign_rc, verify_prepared_rc, verify_rc;
};

TEST(Threads, SignersAndVerifiersShareOnePreparedKeyPair) {
    seed_global(1);
    pk_bytes pk;
    sk_bytes sk;
    uint64_t pk_len, sk_len;
    ASSERT_EQ(b::sig_keygen(pk.data(), &pk_len, sk.data(), &sk_len), 0);
    b::sig_prepared_pk* ppk = b::sig_prepare_pk(pk.data(), pk_len);
    b::sig_prepared_sk* psk = b::sig_prepare_sk(sk.data(), sk_len);
    ASSERT_TRUE(ppk != nullptr && psk != nullptr);

    std::vector<std::vector<signed_item>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            drng_state own{};  // each thread's own generator
            const uint8_t material[16] = {static_cast<uint8_t>(t), 0x42};
            init_random_number(&own, material, sizeof material);
            for (int r = 0; r < kRounds; ++r) {
                signed_item item{};
                item.m.assign(static_cast<size_t>(10 + r), static_cast<uint8_t>(16 * t + r));
                get_random_number(&own, item.rnd.data(), 512);
                uint64_t sn_len = 0;
                item.sign_rc = b::sig_sign_prepared(psk, item.m.data(), item.m.size(), item.rnd.data(),
                                                    item.rnd.size(), item.sn.data(), &sn_len);
                item.verify_prepared_rc =
                    b::sig_verify_prepared(ppk, item.sn.data(), sn_len, item.m.data(), item.m.size());
                item.verify_rc = b::sig_verify(pk.data(), pk.size(), item.sn.data(), sn_len, item.m.data(),
                                               item.m.size());
                results[static_cast<size_t>(t)].push_back(item);
            }
        });
    }
    for (auto& th : threads) th.join();

    std::set<sn_bytes> distinct;
    for (const auto& per_thread : results) {
        ASSERT_EQ(per_thread.size(), static_cast<size_t>(kRounds));
        for (const auto& item : per_thread) {
            EXPECT_EQ(item.sign_rc, 0);
            EXPECT_EQ(item.verify_prepared_rc, 0);
            EXPECT_EQ(item.verify_rc, 0);
            // Concurrency changed nothing: the same call on one thread gives the same bytes.
            sn_bytes alone{};
            uint64_t len = 0;
            ASSERT_EQ(b::sig_sign_with_rnd(sk.data(), sk.size(), item.m.data(), item.m.size(), item.rnd.data(),
                                           item.rnd.size(), alone.data(), &len), 0);
            EXPECT_EQ(alone, item.sn);
            distinct.insert(item.sn);
        }
    }
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads * kRounds));
    b::sig_free_prepared_pk(ppk);
    b::sig_free_prepared_sk(psk);
}

// Concurrent key generation from the global generator: each draw is taken
// whole under the lock, so the threads together get exactly the keys that
// the same number of calls on one thread would give, none twice.
TEST(Threads, ConcurrentKeygenDrawsDistinctSeeds) {
    constexpr int kPerThread = 4;
    seed_global(2);
    std::set<pk_bytes> sequential;
    for (int i = 0; i < kThreads * kPerThread; ++i) {
        pk_bytes pk;
        sk_bytes sk;
        uint64_t pk_len, sk_len;
        ASSERT_EQ(b::sig_keygen(pk.data(), &pk_len, sk.data(), &sk_len), 0);
        sequential.insert(pk);
    }
    ASSERT_EQ(sequential.size(), static_cast<size_t>(kThreads * kPerThread));

    seed_global(2);
    std::vector<std::vector<pk_bytes>> made(kThreads);
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                pk_bytes pk;
                sk_bytes sk;
                uint64_t pk_len, sk_len;
                if (b::sig_keygen(pk.data(), &pk_len, sk.data(), &sk_len) != 0) ++failures[static_cast<size_t>(t)];
                made[static_cast<size_t>(t)].push_back(pk);
            }
        });
    }
    for (auto& th : threads) th.join();
    std::set<pk_bytes> concurrent;
    for (const auto& per_thread : made) concurrent.insert(per_thread.begin(), per_thread.end());
    EXPECT_EQ(std::count(failures.begin(), failures.end(), 0), kThreads);
    EXPECT_EQ(concurrent, sequential);
}

}  // namespace
