// SPDX-License-Identifier: Apache-2.0 OR MIT
// Stack: every operation runs within the documented stack of its set, and
// leaves no secret behind on it. Each operation runs on a thread whose stack
// this test owns: mapped with a guard page below it (an overflow faults
// instead of writing elsewhere) and painted with a pattern, so that the
// bytes the operation reached, and what it left there, can be read after
// the thread has ended.
#pragma GCC diagnostic ignored "-Wsign-conversion"

#include <dlfcn.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "arith/ring_mul.h"
#include "arith/ring_testing.h"
#include "encode/ring_pack.h"
#include "encode/testing.h"
#include "encode/uniform.h"
#include "hash/xof.h"
#include "keys.h"
#include "scheme/internal.h"
#include "scheme/keys.h"

namespace tamok::TAMOK_SCHEME_NS::testing {
namespace {

constexpr auto& P = kParams;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kInstrumented = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kInstrumented = true;
#else
constexpr bool kInstrumented = false;
#endif
#else
constexpr bool kInstrumented = false;
#endif

// The documented stack of every operation of this set.
constexpr size_t kStackLimit = TAMOK_K == 1 ? 64 * 1024 : TAMOK_K == 2 ? 96 * 1024 : 160 * 1024;
// Room for the thread's start-up, its TLS (carved from the same mapping by
// the C library) and the test's own lambda frames.
constexpr size_t kMargin = 16 * 1024;
constexpr uint8_t kPaint = 0xB7;

// The C library refuses a thread stack below PTHREAD_STACK_MIN (128 KiB on
// arm64, whose kernels may use 64 KiB pages) and would otherwise run the
// thread on a stack of its own; the painted mapping is made at least that
// large. The measure of use is the depth reached, whatever the mapping's size.
class painted_stack {
public:
    explicit painted_stack(size_t size) : size_(round_up(std::max(size, min_stack()))) {
        const size_t page = page_size();
        base_ = static_cast<uint8_t*>(
            mmap(nullptr, size_ + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (base_ == MAP_FAILED) {
            base_ = nullptr;
            return;
        }
        mprotect(base_, page, PROT_NONE);  // the guard page below the stack
        stack_ = base_ + page;
        std::fill(stack_, stack_ + size_, kPaint);
    }
    ~painted_stack() {
        if (base_ != nullptr) munmap(base_, size_ + page_size());
    }
    painted_stack(const painted_stack&) = delete;
    painted_stack& operator=(const painted_stack&) = delete;

    bool ok() const { return base_ != nullptr; }

    // Runs f on a thread using exactly this stack.
    void run(const std::function<void()>& f) {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        ASSERT_EQ(pthread_attr_setstack(&attr, stack_, size_), 0) << "stack of " << size_ << " bytes refused";
        pthread_t t;
        auto trampoline = [](void* arg) -> void* {
            (*static_cast<const std::function<void()>*>(arg))();
            return nullptr;
        };
        ASSERT_EQ(pthread_create(&t, &attr, trampoline, const_cast<std::function<void()>*>(&f)), 0);
        pthread_join(t, nullptr);
        pthread_attr_destroy(&attr);
    }

    // Bytes from the deepest one written to the top of the mapping.
    size_t used() const {
        const uint8_t* p = stack_;
        while (p < stack_ + size_ && *p == kPaint) ++p;
        return static_cast<size_t>(stack_ + size_ - p);
    }
    std::string_view bytes() const { return {reinterpret_cast<const char*>(stack_), size_}; }

private:
    static size_t page_size() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }
    static size_t min_stack() {
        // PTHREAD_STACK_MIN is a constant or, with _GNU_SOURCE on newer
        // glibc, itself a sysconf call (a long).
        const long n = sysconf(_SC_THREAD_STACK_MIN);
        return static_cast<size_t>(n > 0 ? n : static_cast<long>(PTHREAD_STACK_MIN));
    }
    static size_t round_up(size_t n) { return (n + page_size() - 1) / page_size() * page_size(); }
    size_t size_;
    uint8_t* base_ = nullptr;
    uint8_t* stack_ = nullptr;
};

// ---- The operations ---------------------------------------------------------

struct material {
    std::array<uint8_t, 64> seed{}, rnd{};
    key_pair keys{};
    std::vector<uint8_t> m = std::vector<uint8_t>(100, 0x61);
    sn_bytes sn{};
};

material make_material() {
    material x;
    for (int i = 0; i < 64; ++i) {
        x.seed[i] = static_cast<uint8_t>(5 * i + 2);
        x.rnd[i] = static_cast<uint8_t>(11 * i + 9);
    }
    uint64_t a, b;
    EXPECT_EQ(sig_keygen_from_seed(x.seed.data(), 64, x.keys.pk.data(), &a, x.keys.sk.data(), &b), 0);
    EXPECT_EQ(sig_sign_with_rnd(x.keys.sk.data(), b, x.m.data(), x.m.size(), x.rnd.data(), 64, x.sn.data(), &a), 0);
    return x;
}

struct operation {
    const char* name;
    // Runs the operation on the material; returns 0 on the expected outcome.
    std::function<int32_t(material&)> run;
};

std::vector<operation> operations() {
    namespace ns = ::tamok::TAMOK_SCHEME_NS;
    return {
        {"keygen", [](material& x) {
             uint64_t a, b;
             return sig_keygen(x.keys.pk.data(), &a, x.keys.sk.data(), &b);
         }},
        {"keygen_from_seed", [](material& x) {
             uint64_t a, b;
             return sig_keygen_from_seed(x.seed.data(), 64, x.keys.pk.data(), &a, x.keys.sk.data(), &b);
         }},
        {"public_key_from_secret", [](material& x) {
             uint64_t a;
             return sig_public_key_from_secret(x.keys.sk.data(), x.keys.sk.size(), x.keys.pk.data(), &a);
         }},
        {"sign", [](material& x) {
             uint64_t a;
             return sig_sign(x.keys.sk.data(), x.keys.sk.size(), x.m.data(), x.m.size(), x.sn.data(), &a);
         }},
        {"sign_with_rnd", [](material& x) {
             uint64_t a;
             return sig_sign_with_rnd(x.keys.sk.data(), x.keys.sk.size(), x.m.data(), x.m.size(), x.rnd.data(), 64,
                                      x.sn.data(), &a);
         }},
        {"verify", [](material& x) {
             return sig_verify(x.keys.pk.data(), x.keys.pk.size(), x.sn.data(), x.sn.size(), x.m.data(), x.m.size());
         }},
        {"prepare_pk and verify_prepared", [](material& x) {
             sig_prepared_pk* ppk = sig_prepare_pk(x.keys.pk.data(), x.keys.pk.size());
             const int32_t rc = sig_verify_prepared(ppk, x.sn.data(), x.sn.size(), x.m.data(), x.m.size());
             sig_free_prepared_pk(ppk);
             return rc;
         }},
        {"prepare_sk and sign_prepared", [](material& x) {
             sig_prepared_sk* psk = sig_prepare_sk(x.keys.sk.data(), x.keys.sk.size());
             uint64_t a;
             const int32_t rc =
                 sig_sign_prepared(psk, x.m.data(), x.m.size(), x.rnd.data(), 64, x.sn.data(), &a);
             sig_free_prepared_sk(psk);
             return rc;
         }},
        {"streamed sign", [](material& x) {
             sig_stream st;
             uint64_t a;
             ns::sig_sign_init(&st, x.keys.sk.data(), x.keys.sk.size());
             ns::sig_stream_update(&st, x.m.data(), x.m.size());
             return ns::sig_sign_final(&st, x.keys.sk.data(), x.keys.sk.size(), x.rnd.data(), 64, x.sn.data(), &a);
         }},
        {"streamed verify", [](material& x) {
             sig_stream st;
             ns::sig_verify_init(&st, x.keys.pk.data(), x.keys.pk.size());
             ns::sig_stream_update(&st, x.m.data(), x.m.size());
             return ns::sig_verify_final(&st, x.keys.pk.data(), x.keys.pk.size(), x.sn.data(), x.sn.size());
         }},
    };
}

TEST(Stack, EveryOperationRunsWithinTheDocumentedStack) {
    if (kInstrumented) GTEST_SKIP() << "sanitizers change stack use";
    seed_generator(21);
    for (const auto& op : operations()) {
        material x = make_material();
        painted_stack stack(kStackLimit + kMargin);
        ASSERT_TRUE(stack.ok());
        int32_t rc = -2;
        stack.run([&] { rc = op.run(x); });
        EXPECT_EQ(rc, 0) << op.name;
        EXPECT_LE(stack.used(), kStackLimit) << op.name;
        std::printf("set %c %-32s %7zu bytes of stack\n", "ABC"[TAMOK_K == 1 ? 0 : TAMOK_K == 2 ? 1 : 2], op.name,
                    stack.used());
    }
}

// ---- Secrets left on the stack ----------------------------------------------

// The bytes of a hashed 32-bit word as memory holds it: the big-endian value
// of p[0..3] stored in the host's byte order (reversed on a little-endian
// host, unchanged on a big-endian one).
std::array<uint8_t, 4> hashed_word(const uint8_t* p) {
    const uint32_t v = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
    std::array<uint8_t, 4> out;
    std::memcpy(out.data(), &v, 4);
    return out;
}

// 64-byte windows of int32 arrays (16 coefficients, at every coefficient
// offset) and 16-byte windows of byte strings; a window of one repeated value
// (such as zeros) proves nothing and is skipped.
class secret_windows {
public:
    void add_coeffs(const char* what, const ring& r) {
        for (int j = 0; j < TAMOK_K; ++j) {
            const auto* c = reinterpret_cast<const char*>(r.x[j].coeffs);
            for (int i = 0; i + 16 <= TAMOK_N; ++i) add(what, std::string_view(c + 4 * i, 64), 4);
        }
    }
    void add_ring32x2(const char* what, const ring32x2& r) {
        ring half;
        for (int j = 0; j < TAMOK_K; ++j) half.x[j] = r.x[j];
        add_coeffs(what, half);
        for (int j = 0; j < TAMOK_K; ++j) half.x[j] = r.x[TAMOK_K + j];
        add_coeffs(what, half);
    }
    void add_bytes(const char* what, const uint8_t* p, size_t n) {
        for (size_t i = 0; i + 16 <= n; ++i) add(what, std::string_view(reinterpret_cast<const char*>(p + i), 16), 1);
    }
    // A byte string as an SM3 compression holds it: big-endian 32-bit words
    // in the host's byte order (hashed_word), four at a time, found
    // contiguous (one lane) or 32 bytes apart (one lane of eight interleaved).
    void add_schedule(const char* what, const uint8_t* p, size_t n) {
        for (size_t i = 0; i + 16 <= n; i += 4) {
            std::string key(16, '\0');
            for (size_t w = 0; w < 4; ++w) std::memcpy(&key[4 * w], hashed_word(p + i + 4 * w).data(), 4);
            names_.emplace_back(what);
            schedule_.emplace(std::move(key), names_.size() - 1);
        }
    }
    // The names of the secrets found anywhere in bytes.
    std::vector<std::string> find_in(std::string_view bytes) const {
        std::unordered_set<std::string> found;
        for (const size_t stride : {size_t{4}, size_t{32}}) {
            for (size_t at = 0; at + 3 * stride + 4 <= bytes.size(); at += 4) {
                std::string key;
                for (size_t w = 0; w < 4; ++w) key += bytes.substr(at + w * stride, 4);
                auto it = schedule_.find(key);
                if (it != schedule_.end()) found.insert(names_[it->second] + " (as hashed)");
            }
        }
        for (size_t at = 0; at + 64 <= bytes.size(); at += 4) {
            auto it = by_window_.find(std::string(bytes.substr(at, 64)));
            if (it != by_window_.end()) found.insert(names_[it->second]);
        }
        for (size_t at = 0; at + 16 <= bytes.size(); ++at) {
            auto it = by_window_.find(std::string(bytes.substr(at, 16)));
            if (it != by_window_.end()) found.insert(names_[it->second]);
        }
        return {found.begin(), found.end()};
    }
    size_t size() const { return by_window_.size() + schedule_.size(); }

private:
    void add(const char* what, std::string_view w, size_t unit) {
        bool varied = false;
        for (size_t i = unit; i < w.size() && !varied; i += unit) varied = w.substr(i, unit) != w.substr(0, unit);
        if (!varied) return;
        names_.emplace_back(what);
        by_window_.emplace(std::string(w), names_.size() - 1);
    }
    std::unordered_map<std::string, size_t> by_window_, schedule_;
    std::vector<std::string> names_;
};

// A poly of distinct, varied coefficients.
poly test_poly() {
    poly p;
    for (int i = 0; i < TAMOK_N; ++i) p.coeffs[i] = (i * 7919) % 2003 - 1000;
    return p;
}

// s, e, t0 of a secret key, and the transforms of s the product forms.
void add_key_secrets(secret_windows& w, const sk_bytes& sk) {
    static ring s, e, t0;
    static ring32x2 s_hat, e_hat, t0_hat;
    ring_unpack(&s, sk.data() + P.sk_s, TAMOK_SIGN_ETA_BITS);
    ring_unpack(&e, sk.data() + P.sk_e, TAMOK_SIGN_ETA_BITS);
    ring_unpack(&t0, sk.data() + P.sk_t0, TAMOK_SIGN_D);
    ring_ntt32x2(&s_hat, &s);
    ring_ntt32x2(&e_hat, &e);
    ring_ntt32x2(&t0_hat, &t0);
    w.add_coeffs("s", s);
    w.add_coeffs("e", e);
    w.add_coeffs("t0", t0);
    w.add_ring32x2("transform of s", s_hat);
    w.add_ring32x2("transform of e", e_hat);
    w.add_ring32x2("transform of t0", t0_hat);
    w.add_bytes("sign_seed", sk.data() + P.sk_sign_seed, TAMOK_SIGN_SEED_LEN);
}

std::string joined(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

TEST(Stack, KeyGenerationLeavesNoSecretBehind) {
    if (kInstrumented) GTEST_SKIP() << "sanitizers keep frames elsewhere";
    material x = make_material();
    painted_stack stack(kStackLimit + kMargin);
    ASSERT_TRUE(stack.ok());
    int32_t rc = -2;
    stack.run([&] {
        uint64_t a, b;
        rc = sig_keygen_from_seed(x.seed.data(), 64, x.keys.pk.data(), &a, x.keys.sk.data(), &b);
    });
    ASSERT_EQ(rc, 0);

    secret_windows w;
    add_key_secrets(w, x.keys.sk);
    // The seed and what it expands to: rho (public) || secret seed || sign_seed.
    uint8_t entropy[65], expanded[256];
    std::copy(x.seed.begin(), x.seed.end(), entropy);
    entropy[64] = static_cast<uint8_t>(TAMOK_K);
    pseudoXOF(8 * sizeof expanded, entropy, 8 * sizeof entropy, expanded);
    w.add_bytes("seed", x.seed.data(), x.seed.size());
    w.add_bytes("secret seed", expanded + 64, 128);
    w.add_schedule("secret seed", expanded + 64, 128);
    w.add_schedule("seed", x.seed.data(), x.seed.size());
    ASSERT_GT(w.size(), 1000u);
    EXPECT_EQ(joined(w.find_in(stack.bytes())), "");
}

TEST(Stack, PublicKeyFromSecretLeavesNoSecretBehind) {
    if (kInstrumented) GTEST_SKIP() << "sanitizers keep frames elsewhere";
    material x = make_material();
    painted_stack stack(kStackLimit + kMargin);
    ASSERT_TRUE(stack.ok());
    int32_t rc = -2;
    stack.run([&] {
        uint64_t a;
        rc = sig_public_key_from_secret(x.keys.sk.data(), x.keys.sk.size(), x.keys.pk.data(), &a);
    });
    ASSERT_EQ(rc, 0);
    secret_windows w;
    add_key_secrets(w, x.keys.sk);
    ASSERT_GT(w.size(), 1000u);
    EXPECT_EQ(joined(w.find_in(stack.bytes())), "");
}

TEST(Stack, SigningLeavesNoSecretBehind) {
    if (kInstrumented) GTEST_SKIP() << "sanitizers keep frames elsewhere";
    material x = make_material();
    for (const bool prepared : {false, true}) {
        painted_stack stack(kStackLimit + kMargin);
        ASSERT_TRUE(stack.ok());
        sig_prepared_sk* psk = prepared ? sig_prepare_sk(x.keys.sk.data(), x.keys.sk.size()) : nullptr;
        int32_t rc = -2;
        stack.run([&] {
            uint64_t a;
            rc = prepared ? sig_sign_prepared(psk, x.m.data(), x.m.size(), x.rnd.data(), 64, x.sn.data(), &a)
                          : sig_sign_with_rnd(x.keys.sk.data(), x.keys.sk.size(), x.m.data(), x.m.size(),
                                              x.rnd.data(), 64, x.sn.data(), &a);
        });
        sig_free_prepared_sk(psk);
        ASSERT_EQ(rc, 0);

        secret_windows w;
        add_key_secrets(w, x.keys.sk);
        w.add_bytes("rnd", x.rnd.data(), x.rnd.size());
        // rho_prime = XOF(sign_seed || rnd || mu); y of every nonce an attempt
        // may have used, and its transforms under both primes.
        uint8_t mu[TAMOK_SIGN_DIGEST_LEN], seeds[192], rho_prime[TAMOK_SIGN_DIGEST_LEN + 1];
        detail::message_representative(mu, x.keys.sk.data() + P.sk_tr, x.m.data(), x.m.size());
        std::copy_n(x.keys.sk.data() + P.sk_sign_seed, 64, seeds);
        std::copy(x.rnd.begin(), x.rnd.end(), seeds + 64);
        std::copy_n(mu, 64, seeds + 128);
        pseudoXOF(8 * TAMOK_SIGN_DIGEST_LEN, seeds, 8 * sizeof seeds, rho_prime);
        w.add_bytes("rho_prime", rho_prime, TAMOK_SIGN_DIGEST_LEN);
        w.add_schedule("rho_prime", rho_prime, TAMOK_SIGN_DIGEST_LEN);
        w.add_schedule("sign_seed || rnd", seeds, 128);
        static ring y;
        static ring32x2 y_hat;
        for (int attempt = 0; attempt < 8; ++attempt) {
            rho_prime[TAMOK_SIGN_DIGEST_LEN] = static_cast<uint8_t>(attempt * TAMOK_K);
            ring_uniform_secret_x4(&y, TAMOK_SIGN_LOG_GAMMA1 + 1, rho_prime, sizeof rho_prime);
            ring_ntt32x2(&y_hat, &y);
            w.add_coeffs("y", y);
            w.add_ring32x2("transform of y", y_hat);
        }
        EXPECT_EQ(joined(w.find_in(stack.bytes())), "") << (prepared ? "prepared" : "one-shot");
    }
}

// The scan itself: secrets planted on the painted stack in each layout it
// searches are found, so a clean result above means something.
TEST(Stack, ScanFindsPlantedSecrets) {
    if (kInstrumented) GTEST_SKIP() << "sanitizers keep frames elsewhere";
    static ring s;
    s.x[0] = test_poly();
    uint8_t secret[64];
    for (int i = 0; i < 64; ++i) secret[i] = static_cast<uint8_t>(i * i + 3);
    struct layout {
        const char* expected;
        std::function<void(uint8_t* frame)> plant;
    };
    const std::vector<layout> layouts = {
        {"s", [](uint8_t* f) { std::memcpy(f + 12, s.x[0].coeffs + 100, 64); }},
        {"bytes", [&](uint8_t* f) { std::memcpy(f + 5, secret + 20, 16); }},
        {"bytes (as hashed)", [&](uint8_t* f) {  // word i of lane 3 of eight
             for (int w = 0; w < 16; ++w) std::memcpy(f + 32 * w + 12, hashed_word(secret + 4 * w).data(), 4);
         }},
    };
    for (const auto& l : layouts) {
        painted_stack stack(64 * 1024);
        ASSERT_TRUE(stack.ok());
        // The plant lies 8 KiB deep (frame[0] is the frame's deepest byte),
        // below what the thread's own exit code reaches after the lambda
        // returned, and 4-aligned as an int32 array always is.
        stack.run([&] {
            alignas(16) uint8_t frame[8192];
            std::memset(frame, 0, sizeof frame);
            l.plant(frame);
            __asm__ __volatile__("" : : "r"(frame) : "memory");  // the stores must happen
        });
        secret_windows w;
        w.add_coeffs("s", s);
        w.add_bytes("bytes", secret, sizeof secret);
        w.add_schedule("bytes", secret, sizeof secret);
        EXPECT_EQ(joined(w.find_in(stack.bytes())), l.expected);
    }
}

#ifdef TAMOK_SHARED_LIBRARY
// Key generation called through this set's shared library, then a
// verification. There the library's calls of imported functions go through
// the dynamic linker: resolved lazily, the first call of each saves the
// vector registers on the stack, and after key generation those may still
// hold secret bytes. The library is loaded afresh, so that no import is
// resolved yet unless the library asks for immediate binding.
TEST(Stack, KeyGenerationThroughTheSharedLibraryLeavesNoSecretBehind) {
    if (kInstrumented) GTEST_SKIP() << "sanitizers keep frames elsewhere";
    material x = make_material();
    void* lib = dlopen(TAMOK_SHARED_LIBRARY, RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using keygen_from_seed = int32_t (*)(const uint8_t*, uint64_t, uint8_t*, uint64_t*, uint8_t*, uint64_t*);
    const std::string name = std::string("tamok_") + "abc"[TAMOK_K == 1 ? 0 : TAMOK_K == 2 ? 1 : 2] +
                             "_keygen_from_seed";
    const auto keygen = reinterpret_cast<keygen_from_seed>(dlsym(lib, name.c_str()));
    ASSERT_NE(keygen, nullptr) << name;
    // Then a verification, whose imports key generation has not resolved.
    using verify_fn = int32_t (*)(const uint8_t*, uint64_t, const uint8_t*, uint64_t, const uint8_t*, uint64_t);
    const std::string verify_name = name.substr(0, 8) + "verify";
    const auto verify = reinterpret_cast<verify_fn>(dlsym(lib, verify_name.c_str()));
    ASSERT_NE(verify, nullptr) << verify_name;

    key_pair through{};
    painted_stack stack(kStackLimit + kMargin);
    ASSERT_TRUE(stack.ok());
    int32_t rc = -2, verified = -2;
    stack.run([&] {
        uint64_t a, b;
        rc = keygen(x.seed.data(), 64, through.pk.data(), &a, through.sk.data(), &b);
        verified = verify(through.pk.data(), a, x.sn.data(), x.sn.size(), x.m.data(), x.m.size());
    });
    dlclose(lib);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(verified, 0);
    EXPECT_EQ(through.pk, x.keys.pk);
    EXPECT_EQ(through.sk, x.keys.sk);

    secret_windows w;
    add_key_secrets(w, x.keys.sk);
    uint8_t entropy[65], expanded[256];
    std::copy(x.seed.begin(), x.seed.end(), entropy);
    entropy[64] = static_cast<uint8_t>(TAMOK_K);
    pseudoXOF(8 * sizeof expanded, entropy, 8 * sizeof entropy, expanded);
    w.add_bytes("seed", x.seed.data(), x.seed.size());
    w.add_bytes("secret seed", expanded + 64, 128);
    w.add_schedule("secret seed", expanded + 64, 128);
    w.add_schedule("seed", x.seed.data(), x.seed.size());
    EXPECT_EQ(joined(w.find_in(stack.bytes())), "");
}
#endif

// ---- Secrets left in the vector registers -----------------------------------

// What an operation leaves in the vector registers outlives it: the next
// lazily bound call, a signal frame or a context switch stores them in
// memory the caller does not control. Copies the registers to out (2 KiB):
// zmm0-31 with AVX-512F, else ymm0-15 with AVX, else xmm0-15; v0-v31 (512
// bytes) on arm64; xmm0-7 on i386 with SSE2. Inlined, so that nothing runs
// between the operation and the copy.
#if defined(__x86_64__)
#define TAMOK_REG16_(op, r, i) op " %%" r #i ", " #i "*%c1(%0)\n"
#define TAMOK_REGS16_(op, r, w)                                                                              \
    __asm__ __volatile__(TAMOK_REG16_(op, r, 0) TAMOK_REG16_(op, r, 1) TAMOK_REG16_(op, r, 2) TAMOK_REG16_(op, r, 3) \
                         TAMOK_REG16_(op, r, 4) TAMOK_REG16_(op, r, 5) TAMOK_REG16_(op, r, 6) TAMOK_REG16_(op, r, 7) \
                         TAMOK_REG16_(op, r, 8) TAMOK_REG16_(op, r, 9) TAMOK_REG16_(op, r, 10)                        \
                         TAMOK_REG16_(op, r, 11) TAMOK_REG16_(op, r, 12) TAMOK_REG16_(op, r, 13)                      \
                         TAMOK_REG16_(op, r, 14) TAMOK_REG16_(op, r, 15)                                              \
                         :                                                                                            \
                         : "r"(out), "i"(w)                                                                           \
                         : "memory")
#endif

enum class vector_width { xmm, ymm, zmm };

// Where copy_vector_registers has no copy, the test below would look at
// zeros and pass whatever the registers hold.
#if defined(__x86_64__) || defined(__aarch64__) || defined(__i386__)
constexpr bool kRegistersCopied = true;
#else
constexpr bool kRegistersCopied = false;
#endif

vector_width widest_registers() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx512f")) return vector_width::zmm;
    if (__builtin_cpu_supports("avx")) return vector_width::ymm;
#endif
    return vector_width::xmm;
}

[[gnu::always_inline]] inline void copy_vector_registers(uint8_t* out, vector_width width) {
#if defined(__x86_64__)
    if (width == vector_width::zmm) {
        TAMOK_REGS16_("vmovdqu64", "zmm", 64);
        out += 16 * 64;
        __asm__ __volatile__(
            "vmovdqu64 %%zmm16, 0(%0)\n vmovdqu64 %%zmm17, 64(%0)\n vmovdqu64 %%zmm18, 128(%0)\n"
            "vmovdqu64 %%zmm19, 192(%0)\n vmovdqu64 %%zmm20, 256(%0)\n vmovdqu64 %%zmm21, 320(%0)\n"
            "vmovdqu64 %%zmm22, 384(%0)\n vmovdqu64 %%zmm23, 448(%0)\n vmovdqu64 %%zmm24, 512(%0)\n"
            "vmovdqu64 %%zmm25, 576(%0)\n vmovdqu64 %%zmm26, 640(%0)\n vmovdqu64 %%zmm27, 704(%0)\n"
            "vmovdqu64 %%zmm28, 768(%0)\n vmovdqu64 %%zmm29, 832(%0)\n vmovdqu64 %%zmm30, 896(%0)\n"
            "vmovdqu64 %%zmm31, 960(%0)\n"
            :
            : "r"(out)
            : "memory");
    } else if (width == vector_width::ymm) {
        TAMOK_REGS16_("vmovdqu", "ymm", 32);
    } else {
        TAMOK_REGS16_("movdqu", "xmm", 16);
    }
#elif defined(__aarch64__)
    (void)width;
    __asm__ __volatile__(
        "st1 {v0.16b, v1.16b, v2.16b, v3.16b}, [%0], #64\n st1 {v4.16b, v5.16b, v6.16b, v7.16b}, [%0], #64\n"
        "st1 {v8.16b, v9.16b, v10.16b, v11.16b}, [%0], #64\n st1 {v12.16b, v13.16b, v14.16b, v15.16b}, [%0], #64\n"
        "st1 {v16.16b, v17.16b, v18.16b, v19.16b}, [%0], #64\n st1 {v20.16b, v21.16b, v22.16b, v23.16b}, [%0], #64\n"
        "st1 {v24.16b, v25.16b, v26.16b, v27.16b}, [%0], #64\n st1 {v28.16b, v29.16b, v30.16b, v31.16b}, [%0], #64\n"
        : "+r"(out)
        :
        : "memory");
#elif defined(__i386__)
    // xmm0-7 where the CPU has SSE2 (libc's copies use them then).
    (void)width;
    if (__builtin_cpu_supports("sse2")) {
        __asm__ __volatile__(
            "movdqu %%xmm0, 0(%0)\n movdqu %%xmm1, 16(%0)\n movdqu %%xmm2, 32(%0)\n movdqu %%xmm3, 48(%0)\n"
            "movdqu %%xmm4, 64(%0)\n movdqu %%xmm5, 80(%0)\n movdqu %%xmm6, 96(%0)\n movdqu %%xmm7, 112(%0)\n"
            :
            : "r"(out)
            : "memory");
    }
#else
    (void)out;
    (void)width;
#endif
}

// Copies the opmask registers k0-k7 (64 bits each) to out; AVX-512 BW only.
[[gnu::always_inline]] inline void copy_mask_registers(uint64_t out[8]) {
#if defined(__x86_64__)
    __asm__ __volatile__(
        "kmovq %%k0, 0(%0)\n kmovq %%k1, 8(%0)\n kmovq %%k2, 16(%0)\n kmovq %%k3, 24(%0)\n"
        "kmovq %%k4, 32(%0)\n kmovq %%k5, 40(%0)\n kmovq %%k6, 48(%0)\n kmovq %%k7, 56(%0)\n"
        :
        : "r"(out)
        : "memory");
#else
    (void)out;
#endif
}

// The AVX-512 kernels keep comparison results of secret coefficients in the
// opmask registers; an operation on secrets leaves all eight zero. The
// verifications handle public data only and clear nothing.
TEST(Registers, NoOperationLeavesAnOpmaskSet) {
    if (kInstrumented) GTEST_SKIP() << "sanitizers run code of their own after each call";
#if defined(__x86_64__)
    if (!__builtin_cpu_supports("avx512bw")) GTEST_SKIP() << "this CPU has no AVX-512 BW opmask registers";
#else
    GTEST_SKIP() << "no opmask registers on this architecture";
#endif
    seed_generator(23);
    for (const auto& op : operations()) {
        if (std::string_view(op.name).find("verify") != std::string_view::npos) continue;
        material x = make_material();
        static uint64_t masks[8];
        std::memset(masks, 0xa5, sizeof masks);
        const int32_t rc = op.run(x);
        copy_mask_registers(masks);
        ASSERT_EQ(rc, 0) << op.name;
        for (int k = 0; k < 8; ++k) EXPECT_EQ(masks[k], 0u) << op.name << ": k" << k;
    }
}

TEST(Registers, NoSecretIsLeftInTheVectorRegisters) {
    if (kInstrumented) GTEST_SKIP() << "sanitizers run code of their own after each call";
    if (!kRegistersCopied) GTEST_SKIP() << "no copy of the vector registers on this architecture";
    seed_generator(22);
    const vector_width width = widest_registers();
    for (const auto& op : operations()) {
        material x = make_material();
        static uint8_t registers[2048];
        std::memset(registers, 0, sizeof registers);
        const int32_t rc = op.run(x);
        copy_vector_registers(registers, width);
        ASSERT_EQ(rc, 0) << op.name;

        secret_windows w;
        add_key_secrets(w, x.keys.sk);
        w.add_bytes("seed", x.seed.data(), x.seed.size());
        w.add_bytes("rnd", x.rnd.data(), x.rnd.size());
        uint8_t entropy[65], expanded[256];
        std::copy(x.seed.begin(), x.seed.end(), entropy);
        entropy[64] = static_cast<uint8_t>(TAMOK_K);
        pseudoXOF(8 * sizeof expanded, entropy, 8 * sizeof entropy, expanded);
        w.add_bytes("secret seed", expanded + 64, 128);
        EXPECT_EQ(joined(w.find_in({reinterpret_cast<const char*>(registers), sizeof registers})), "") << op.name;
    }
}

}  // namespace
}  // namespace tamok::TAMOK_SCHEME_NS::testing
