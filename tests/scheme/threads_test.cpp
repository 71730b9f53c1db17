// SPDX-License-Identifier: Apache-2.0 OR MIT
// Threads: many signers and verifiers under shared prepared keys, each with
// its own generator, concurrent draws from the global generator while it is
// re-seeded, and fork(). Results are gathered per thread and checked on the
// main thread. Run under ThreadSanitizer by the tsan preset.
#include <gtest/gtest.h>
#if !defined(_WIN32)  // fork() and waitpid(); Windows copies no process
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// Re-seeding drng_algorithm while 8 threads make keys from it and draw from
// it directly: every re-seed takes new seed material, so every key and every
// draw must be distinct, and no call may find the generator unseeded. The
// number of key pairs per thread is TAMOK_RESEED_KEYS_PER_THREAD (default
// 250; 12500 makes 10^5 key pairs in all).
TEST(Threads, ReseedingWhileOthersDrawIsSafe) {
    int per_thread = 250;
    if (const char* env = std::getenv("TAMOK_RESEED_KEYS_PER_THREAD")) per_thread = std::atoi(env);
    seed_global(4);
    std::atomic<bool> drawing{true};
    std::atomic<int> reseeds{0}, reseed_failures{0};
    std::thread reseeder([&] {
        for (uint32_t n = 0; drawing.load(); ++n) {
            uint8_t material[32] = {0x5E, 0xED};
            for (int i = 0; i < 4; ++i) material[2 + i] = static_cast<uint8_t>(n >> (8 * i));
            if (init_random_number(&drng_algorithm, material, sizeof material) != 0) ++reseed_failures;
            ++reseeds;
            // About 20 us between re-seeds; sleeping would take far longer.
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
            while (std::chrono::steady_clock::now() < until) {
            }
        }
    });
    std::vector<std::vector<pk_bytes>> keys(kThreads);
    std::vector<std::vector<std::array<uint8_t, 64>>> draws(kThreads);
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const auto me = static_cast<size_t>(t);
            for (int i = 0; i < per_thread; ++i) {
                pk_bytes pk{};
                sk_bytes sk;
                uint64_t pk_len, sk_len;
                if (b::sig_keygen(pk.data(), &pk_len, sk.data(), &sk_len) != 0) ++failures[me];
                keys[me].push_back(pk);
                if (i % 4 == 0) {
                    std::array<uint8_t, 64> d;
                    get_random_number(&drng_algorithm, d.data(), 512);
                    draws[me].push_back(d);
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    drawing = false;
    reseeder.join();

    std::set<pk_bytes> distinct_keys;
    std::set<std::array<uint8_t, 64>> distinct_draws;
    size_t n_draws = 0;
    for (int t = 0; t < kThreads; ++t) {
        distinct_keys.insert(keys[static_cast<size_t>(t)].begin(), keys[static_cast<size_t>(t)].end());
        distinct_draws.insert(draws[static_cast<size_t>(t)].begin(), draws[static_cast<size_t>(t)].end());
        n_draws += draws[static_cast<size_t>(t)].size();
    }
    int failed = 0;
    for (int f : failures) failed += f;
    EXPECT_EQ(failed, 0) << "calls that found the generator unseeded";
    EXPECT_EQ(reseed_failures.load(), 0);
    EXPECT_GT(reseeds.load(), 0);
    EXPECT_EQ(distinct_keys.size(), static_cast<size_t>(kThreads * per_thread)) << "keys made twice";
    EXPECT_EQ(distinct_draws.size(), n_draws) << "draws given twice";
    std::printf("%d key pairs, %zu direct draws, %d re-seeds\n", kThreads * per_thread, n_draws, reseeds.load());
}

#if !defined(_WIN32)
// What the child of fork() finds; each check that fails sets one bit of its exit status.
enum child_check : int {
    kKeygenRefused = 1,     // sig_keygen returns -1 on the child's unseeded copy
    kSignRefused = 2,       // so does sig_sign
    kFromSeedWorks = 4,     // the explicit entries are unaffected
    kSeedsAndDraws = 8,     // once the child seeds it, its generator works
    kDrawsAfresh = 16,      // ... and gives what a fresh seed gives
};

// fork(): the child's copy of drng_algorithm counts as never seeded, so parent
// and child cannot make the same keys; the parent goes on where it was. A
// second round forks while other threads draw (the lock is held across fork,
// so the child never inherits it locked or a state half written); a child
// that hangs is killed by its alarm and fails.
TEST(Threads, ForkedChildMustSeedItsOwnGenerator) {
    pk_bytes first, second, again;
    sk_bytes sk;
    uint64_t pk_len, sk_len;
    seed_global(5);
    ASSERT_EQ(b::sig_keygen(first.data(), &pk_len, sk.data(), &sk_len), 0);
    ASSERT_EQ(b::sig_keygen(second.data(), &pk_len, sk.data(), &sk_len), 0);
    seed_global(5);
    ASSERT_EQ(b::sig_keygen(again.data(), &pk_len, sk.data(), &sk_len), 0);
    ASSERT_EQ(again, first);

    const auto child = [&] {
        int failed = 0;
        pk_bytes pk{};
        sk_bytes other{};
        uint64_t a = 0, c = 0;
        if (b::sig_keygen(pk.data(), &a, other.data(), &c) != -1 || pk != pk_bytes{}) failed |= kKeygenRefused;
        sn_bytes sn{};
        const uint8_t m[3] = {1, 2, 3};
        if (b::sig_sign(sk.data(), sk.size(), m, sizeof m, sn.data(), &a) != -1) failed |= kSignRefused;
        const std::array<uint8_t, 64> seed{7};
        if (b::sig_keygen_from_seed(seed.data(), seed.size(), pk.data(), &a, other.data(), &c) != 0)
            failed |= kFromSeedWorks;
        uint8_t material[48];
        for (int i = 0; i < 48; ++i) material[i] = static_cast<uint8_t>(5 + 5 * i);  // seed_global(5)
        if (init_random_number(&drng_algorithm, material, sizeof material) != 0 ||
            b::sig_keygen(pk.data(), &a, other.data(), &c) != 0)
            failed |= kSeedsAndDraws;
        else if (pk != first)
            failed |= kDrawsAfresh;
        return failed;
    };
    const auto fork_and_wait = [&](const char* round) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            alarm(30);
            _exit(child());
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << round << ": the child hung or crashed";
        EXPECT_EQ(WEXITSTATUS(status), 0) << round << ": failed checks (bits of child_check)";
    };

    fork_and_wait("quiet");
    // The parent is unaffected: its next key is the second of its sequence.
    pk_bytes next;
    ASSERT_EQ(b::sig_keygen(next.data(), &pk_len, sk.data(), &sk_len), 0);
    EXPECT_EQ(next, second);

    std::atomic<bool> drawing{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            pk_bytes pk;
            sk_bytes key;
            uint64_t a, c;
            while (drawing.load()) b::sig_keygen(pk.data(), &a, key.data(), &c);
        });
    }
    for (int i = 0; i < 8; ++i) fork_and_wait("while others draw");
    drawing = false;
    for (auto& th : threads) th.join();
}
#endif

}  // namespace
