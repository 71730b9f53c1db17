// SPDX-License-Identifier: Apache-2.0 OR MIT
// TAMOK-SIGN for C++.
//
// Typed keys and signatures of each parameter set, randomness from a
// Generator the caller owns, prepared keys and streamed messages:
//
//     tamok::Generator gen;                                  // seeded by the OS
//     auto [pk, sk] = tamok::set_b::keygen(gen);
//     tamok::set_b::Signature sig = sign(sk, tamok::as_bytes("hello"), gen);
//     bool ok = verify(pk, tamok::as_bytes("hello"), sig);
//
// tamok::set_a, set_b and set_c each hold PublicKey, SecretKey, Signature
// (with constexpr `size`), KeyPair, PreparedPublicKey, PreparedSecretKey,
// Signer and Verifier, and keygen / sign / verify over them. Link the
// libraries of the sets used (TamokSign::sign_b, ...). A program that learns
// the set at run time uses tamok::Set with AnyPublicKey, AnySecretKey and
// tamok::keygen / sign / verify, and links all three sets.
//
// Errors: bytes of the wrong length are refused as a value (std::nullopt or
// false). A refusal the types cannot rule out throws tamok::Error (the
// library gave up signing, which is vanishingly rare); using a moved-from
// key or a finished stream throws std::logic_error; no memory throws
// std::bad_alloc; no entropy from the OS throws std::system_error.
//
// Batches: verify_batch checks many signatures at once, spread over native
// threads (at the end of this header).
//
// Threads: nothing here touches global state. A Generator belongs to one
// thread at a time; keys, prepared keys and signatures are immutable and may
// be shared by any number of threads.
//
// Underneath are the C-style functions of every set, in <tamok/sign_sets.hpp>
// (tamok::set_b::sig_keygen_from_seed, ...), and the generator of <tamok/sign.h>.
#pragma once

// std::span, concepts and defaulted comparisons: nothing below compiles as
// C++17. (MSVC reports the standard in _MSVC_LANG unless /Zc:__cplusplus.)
#if (defined(_MSVC_LANG) && _MSVC_LANG < 202002L) || (!defined(_MSVC_LANG) && __cplusplus < 202002L)
#error "<tamok/sign.hpp> needs C++20: compile with -std=c++20 (CMake: link a TamokSign:: target, which requires cxx_std_20); C programs use <tamok/sign.h>"
#else

#include <algorithm>
#include <array>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "tamok/sign_a.h"
#include "tamok/sign_b.h"
#include "tamok/sign_c.h"
#include "tamok/sign_sets.hpp"
#include "tamok/version.h"

namespace tamok {

using bytes_view = std::span<const uint8_t>;

// The bytes of a string, as a message.
inline bytes_view as_bytes(std::string_view s) noexcept {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The library refused an operation that valid typed arguments cannot rule
// out: every signing attempt was rejected, or the message passed 2^61 bytes.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Set : uint8_t { a, b, c };

struct Sizes {
    std::size_t public_key;
    std::size_t secret_key;
    std::size_t signature;
};

// All zero for a value that names no set.
[[nodiscard]] constexpr Sizes sizes(Set s) noexcept {
    switch (s) {
        case Set::a: return {TAMOK_A_PK_BYTES, TAMOK_A_SK_BYTES, TAMOK_A_SIG_BYTES};
        case Set::b: return {TAMOK_B_PK_BYTES, TAMOK_B_SK_BYTES, TAMOK_B_SIG_BYTES};
        case Set::c: return {TAMOK_C_PK_BYTES, TAMOK_C_SK_BYTES, TAMOK_C_SIG_BYTES};
    }
    return {0, 0, 0};
}

// "a"/"A" -> Set::a, ...; nullopt for anything else.
[[nodiscard]] constexpr std::optional<Set> parse_set(std::string_view name) noexcept {
    if (name == "a" || name == "A") return Set::a;
    if (name == "b" || name == "B") return Set::b;
    if (name == "c" || name == "C") return Set::c;
    return std::nullopt;
}

[[nodiscard]] constexpr char set_name(Set s) noexcept {
    return s == Set::a ? 'A' : s == Set::b ? 'B' : 'C';
}

namespace detail {

// Out of line in the common library, so that no compiler drops them.
// os_random fills n bytes from the operating system (getrandom) or throws
// std::system_error; wipe zeroes n bytes even right before they are freed.
TAMOK_SIGN_API void os_random(uint8_t* out, std::size_t n);
TAMOK_SIGN_API void wipe(void* p, std::size_t n) noexcept;

// N bytes that hold a secret for the length of a call.
template <std::size_t N>
struct SecretBuffer {
    std::array<uint8_t, N> bytes{};
    SecretBuffer() = default;
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;
    ~SecretBuffer() { wipe(bytes.data(), N); }
};

}  // namespace detail

// Hash_DRBG with SM3 (the library's generator) in a state of its own. The
// default constructor instantiates it from 64 bytes of operating-system
// entropy; the seed constructor makes it reproducible (tests, known-answer
// runs). Drawing the same bytes from a Generator and from drng_algorithm
// seeded alike gives the same keys and signatures as sig_keygen / sig_sign.
// Neither copyable nor movable: a copy would hand out the same bytes twice.
class Generator {
public:
    static constexpr std::size_t os_seed_bytes = 64;

    Generator() {
        detail::SecretBuffer<os_seed_bytes> seed;
        detail::os_random(seed.bytes.data(), seed.bytes.size());
        instantiate(seed.bytes);
    }
    explicit Generator(bytes_view seed) { instantiate(seed); }
    Generator(const Generator&) = delete;
    Generator& operator=(const Generator&) = delete;
    ~Generator() { detail::wipe(&state_, sizeof state_); }

    // Draws out.size() bytes in one request.
    void fill(std::span<uint8_t> out) noexcept {
        if (!out.empty()) get_random_number(&state_, out.data(), uint64_t{out.size()} * 8);
    }

private:
    void instantiate(bytes_view seed) {
        static constexpr uint8_t kNone = 0;
        if (init_random_number(&state_, seed.empty() ? &kNone : seed.data(), seed.size()) != 0)
            throw std::bad_alloc();
    }

    drng_state state_{};
};

// One set's sizes and functions; the class templates below are written once
// over these. Every entry of <tamok/sign_entries.h> is a member pointing at
// the set's sig_NAME, found by lookup from inside the set's namespace.
#define TAMOK_SIGN_CXX_ENTRY_(ret, name, params, args) static constexpr auto name = &sig_##name;
#define TAMOK_SIGN_CXX_TRAITS_(ns, S, id)                                                               \
    namespace ns::cxx_detail {                                                                          \
    struct entries {                                                                                    \
        TAMOK_SIGN_ENTRIES(TAMOK_SIGN_CXX_ENTRY_, sig_prepared_pk, sig_prepared_sk, ::sig_stream)       \
    };                                                                                                  \
    }                                                                                                   \
    namespace detail {                                                                                  \
    struct ns##_traits : ::tamok::ns::cxx_detail::entries {                                             \
        static constexpr Set set = Set::id;                                                             \
        static constexpr std::size_t pk_bytes = TAMOK_##S##_PK_BYTES;                                   \
        static constexpr std::size_t sk_bytes = TAMOK_##S##_SK_BYTES;                                   \
        static constexpr std::size_t sig_bytes = TAMOK_##S##_SIG_BYTES;                                 \
        using prepared_pk = ::tamok::ns::sig_prepared_pk;                                               \
        using prepared_sk = ::tamok::ns::sig_prepared_sk;                                               \
    };                                                                                                  \
    }
TAMOK_SIGN_CXX_TRAITS_(set_a, A, a)
TAMOK_SIGN_CXX_TRAITS_(set_b, B, b)
TAMOK_SIGN_CXX_TRAITS_(set_c, C, c)
#undef TAMOK_SIGN_CXX_TRAITS_
#undef TAMOK_SIGN_CXX_ENTRY_

namespace detail {

inline constexpr std::size_t kSeedBytes = TAMOK_SIGN_SEED_BYTES;
inline constexpr std::size_t kRndBytes = TAMOK_SIGN_RND_BYTES;

[[noreturn]] inline void moved_from(const char* what) {
    throw std::logic_error(std::string("tamok: use of a moved-from ") + what);
}

// Lets the functions below make the classes and reach their private bytes.
struct Access {
    template <class K>
    static K make() { return K(); }
    template <class K>
    static uint8_t* data(K& k) noexcept { return k.bytes_.data(); }
    // The bytes of a secret key that is not empty.
    template <class K>
    static const uint8_t* key(const K& sk) {
        if (!sk.live_) moved_from("SecretKey");
        return sk.bytes_.data();
    }
    template <class K>
    static void set_live(K& sk) noexcept { sk.live_ = true; }
};

template <class T>
class PublicKey {
public:
    static constexpr std::size_t size = T::pk_bytes;
    static constexpr Set set = T::set;

    // nullopt unless bytes.size() == size.
    [[nodiscard]] static std::optional<PublicKey> from_bytes(bytes_view bytes) {
        if (bytes.size() != size) return std::nullopt;
        PublicKey k;
        std::copy(bytes.begin(), bytes.end(), k.bytes_.begin());
        return k;
    }
    [[nodiscard]] std::span<const uint8_t, size> bytes() const noexcept { return bytes_; }
    friend bool operator==(const PublicKey&, const PublicKey&) = default;

private:
    friend struct Access;
    PublicKey() = default;
    std::array<uint8_t, size> bytes_{};
};

template <class T>
class Signature {
public:
    static constexpr std::size_t size = T::sig_bytes;
    static constexpr Set set = T::set;

    // nullopt unless bytes.size() == size.
    [[nodiscard]] static std::optional<Signature> from_bytes(bytes_view bytes) {
        if (bytes.size() != size) return std::nullopt;
        Signature s;
        std::copy(bytes.begin(), bytes.end(), s.bytes_.begin());
        return s;
    }
    [[nodiscard]] std::span<const uint8_t, size> bytes() const noexcept { return bytes_; }
    friend bool operator==(const Signature&, const Signature&) = default;

private:
    friend struct Access;
    Signature() = default;
    std::array<uint8_t, size> bytes_{};
};

// Move-only; the bytes are wiped on destruction and when moved from. A
// moved-from key is empty(), and signing with it throws std::logic_error.
template <class T>
class SecretKey {
public:
    static constexpr std::size_t size = T::sk_bytes;
    static constexpr Set set = T::set;

    // nullopt unless bytes.size() == size. (The key's contents are checked
    // where they are used, as by the C functions.)
    [[nodiscard]] static std::optional<SecretKey> from_bytes(bytes_view bytes) {
        if (bytes.size() != size) return std::nullopt;
        SecretKey k;
        std::copy(bytes.begin(), bytes.end(), k.bytes_.begin());
        k.live_ = true;
        return k;
    }
    SecretKey(SecretKey&& other) noexcept : bytes_(other.bytes_), live_(other.live_) { other.clear(); }
    SecretKey& operator=(SecretKey&& other) noexcept {
        if (this != &other) {
            bytes_ = other.bytes_;
            live_ = other.live_;
            other.clear();
        }
        return *this;
    }
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;
    ~SecretKey() { clear(); }

    [[nodiscard]] bool empty() const noexcept { return !live_; }
    // The encoded secret key, for storing it; all zero when empty().
    [[nodiscard]] std::span<const uint8_t, size> bytes() const noexcept { return bytes_; }
    // The public key of this key, recomputed from it (sig_public_key_from_secret).
    // Throws Error for a key that is not genuine, std::logic_error when empty().
    [[nodiscard]] PublicKey<T> public_key() const {
        auto pk = Access::make<PublicKey<T>>();
        uint64_t pk_len = 0;
        if (T::public_key_from_secret(Access::key(*this), size, Access::data(pk), &pk_len) != 0) {
            throw Error("tamok: the secret key is not genuine (its public key does not match it)");
        }
        return pk;
    }

private:
    friend struct Access;
    SecretKey() = default;
    void clear() noexcept {
        wipe(bytes_.data(), size);
        live_ = false;
    }
    std::array<uint8_t, size> bytes_{};
    bool live_ = false;
};

template <class T>
struct KeyPair {
    PublicKey<T> public_key;
    SecretKey<T> secret_key;
};

// The key pair sig_keygen_from_seed makes from these 64 bytes.
template <class T>
[[nodiscard]] KeyPair<T> keygen_from_seed(std::span<const uint8_t, kSeedBytes> seed) {
    KeyPair<T> kp{Access::make<PublicKey<T>>(), Access::make<SecretKey<T>>()};
    uint64_t pk_len = 0, sk_len = 0;
    if (T::keygen_from_seed(seed.data(), seed.size(), Access::data(kp.public_key), &pk_len,
                            Access::data(kp.secret_key), &sk_len) != 0 ||
        pk_len != PublicKey<T>::size || sk_len != SecretKey<T>::size)
        throw Error("tamok: key generation failed");
    Access::set_live(kp.secret_key);
    return kp;
}

// 64 bytes from gen, then keygen_from_seed: what sig_keygen does with drng_algorithm.
template <class T>
[[nodiscard]] KeyPair<T> keygen(Generator& gen) {
    SecretBuffer<kSeedBytes> seed;
    gen.fill(seed.bytes);
    return keygen_from_seed<T>(seed.bytes);
}

// The signature sig_sign_with_rnd makes with these 64 bytes of randomness.
template <class T>
[[nodiscard]] Signature<T> sign(const SecretKey<T>& sk, bytes_view msg, std::span<const uint8_t, kRndBytes> rnd) {
    Signature<T> sig = Access::make<Signature<T>>();
    uint64_t len = 0;
    if (T::sign_with_rnd(Access::key(sk), SecretKey<T>::size, msg.data(), msg.size(), rnd.data(), rnd.size(),
                         Access::data(sig), &len) != 0 ||
        len != Signature<T>::size)
        throw Error("tamok: signing failed");
    return sig;
}

// 64 bytes from gen, then the above: what sig_sign does with drng_algorithm.
template <class T>
[[nodiscard]] Signature<T> sign(const SecretKey<T>& sk, bytes_view msg, Generator& gen) {
    SecretBuffer<kRndBytes> rnd;
    gen.fill(rnd.bytes);
    return sign(sk, msg, std::span<const uint8_t, kRndBytes>(rnd.bytes));
}

// True if sig is a valid signature of msg under pk; false for any other
// bytes, of any length.
template <class T>
[[nodiscard]] bool verify(const PublicKey<T>& pk, bytes_view msg, bytes_view sig) noexcept {
    if (sig.size() != Signature<T>::size) return false;
    return T::verify(pk.bytes().data(), PublicKey<T>::size, sig.data(), sig.size(), msg.data(), msg.size()) == 0;
}

template <class T>
[[nodiscard]] bool verify(const PublicKey<T>& pk, bytes_view msg, const Signature<T>& sig) noexcept {
    return verify(pk, msg, bytes_view(sig.bytes()));
}

// A public key parsed and transformed once, for many verifications; same
// verdicts as verify(). Immutable: threads may share one. Move-only.
template <class T>
class PreparedPublicKey {
public:
    explicit PreparedPublicKey(const PublicKey<T>& pk) : p_(T::prepare_pk(pk.bytes().data(), PublicKey<T>::size)) {
        if (p_ == nullptr) throw std::bad_alloc();
    }
    PreparedPublicKey(PreparedPublicKey&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    PreparedPublicKey& operator=(PreparedPublicKey&& other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    PreparedPublicKey(const PreparedPublicKey&) = delete;
    PreparedPublicKey& operator=(const PreparedPublicKey&) = delete;
    ~PreparedPublicKey() { T::free_prepared_pk(p_); }

    // A moved-from key verifies nothing (false).
    [[nodiscard]] bool verify(bytes_view msg, bytes_view sig) const noexcept {
        if (p_ == nullptr || sig.size() != Signature<T>::size) return false;
        return T::verify_prepared(p_, sig.data(), sig.size(), msg.data(), msg.size()) == 0;
    }

private:
    typename T::prepared_pk* p_;
};

// A secret key unpacked and transformed once, for many signatures; same
// signatures as sign(). Holds the secret until destroyed (then wiped by the
// library). Immutable: threads may share one. Move-only.
template <class T>
class PreparedSecretKey {
public:
    explicit PreparedSecretKey(const SecretKey<T>& sk) : p_(T::prepare_sk(Access::key(sk), SecretKey<T>::size)) {
        if (p_ == nullptr) throw std::bad_alloc();
    }
    PreparedSecretKey(PreparedSecretKey&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    PreparedSecretKey& operator=(PreparedSecretKey&& other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    PreparedSecretKey(const PreparedSecretKey&) = delete;
    PreparedSecretKey& operator=(const PreparedSecretKey&) = delete;
    ~PreparedSecretKey() { T::free_prepared_sk(p_); }

    [[nodiscard]] Signature<T> sign(bytes_view msg, std::span<const uint8_t, kRndBytes> rnd) const {
        if (p_ == nullptr) moved_from("PreparedSecretKey");
        Signature<T> sig = Access::make<Signature<T>>();
        uint64_t len = 0;
        if (T::sign_prepared(p_, msg.data(), msg.size(), rnd.data(), rnd.size(), Access::data(sig), &len) != 0 ||
            len != Signature<T>::size)
            throw Error("tamok: signing failed");
        return sig;
    }
    [[nodiscard]] Signature<T> sign(bytes_view msg, Generator& gen) const {
        SecretBuffer<kRndBytes> rnd;
        gen.fill(rnd.bytes);
        return sign(msg, std::span<const uint8_t, kRndBytes>(rnd.bytes));
    }

private:
    typename T::prepared_sk* p_;
};

template <class T>
[[nodiscard]] bool verify(const PreparedPublicKey<T>& ppk, bytes_view msg, bytes_view sig) noexcept {
    return ppk.verify(msg, sig);
}
template <class T>
[[nodiscard]] bool verify(const PreparedPublicKey<T>& ppk, bytes_view msg, const Signature<T>& sig) noexcept {
    return ppk.verify(msg, sig.bytes());
}
template <class T>
[[nodiscard]] Signature<T> sign(const PreparedSecretKey<T>& psk, bytes_view msg, Generator& gen) {
    return psk.sign(msg, gen);
}
template <class T>
[[nodiscard]] Signature<T> sign(const PreparedSecretKey<T>& psk, bytes_view msg,
                                std::span<const uint8_t, kRndBytes> rnd) {
    return psk.sign(msg, rnd);
}

// Streams hash the message as it comes, in one pass and without
// allocating; the result equals sign() / verify() of all pieces joined.
// update() and finish() after finish() throw std::logic_error.
template <class T>
class Signer {
public:
    // sk must outlive the Signer (finish() signs with it).
    explicit Signer(const SecretKey<T>& sk) : sk_(&sk) {
        if (T::sign_init(&st_, Access::key(sk), SecretKey<T>::size) != 0) throw Error("tamok: sign_init failed");
    }
    Signer(const SecretKey<T>&&) = delete;
    Signer(const Signer&) = delete;
    Signer& operator=(const Signer&) = delete;
    ~Signer() { wipe(&st_, sizeof st_); }

    Signer& update(bytes_view piece) {
        if (done_) throw std::logic_error("tamok: Signer already finished");
        if (T::stream_update(&st_, piece.data(), piece.size()) != 0) throw Error("tamok: message too long");
        return *this;
    }
    [[nodiscard]] Signature<T> finish(std::span<const uint8_t, kRndBytes> rnd) {
        if (done_) throw std::logic_error("tamok: Signer already finished");
        done_ = true;
        Signature<T> sig = Access::make<Signature<T>>();
        uint64_t len = 0;
        if (T::sign_final(&st_, Access::key(*sk_), SecretKey<T>::size, rnd.data(), rnd.size(), Access::data(sig),
                          &len) != 0 ||
            len != Signature<T>::size)
            throw Error("tamok: signing failed");
        return sig;
    }
    [[nodiscard]] Signature<T> finish(Generator& gen) {
        SecretBuffer<kRndBytes> rnd;
        gen.fill(rnd.bytes);
        return finish(std::span<const uint8_t, kRndBytes>(rnd.bytes));
    }

private:
    ::sig_stream st_{};
    const SecretKey<T>* sk_;
    bool done_ = false;
};

template <class T>
class Verifier {
public:
    // pk must outlive the Verifier (finish() checks against it).
    explicit Verifier(const PublicKey<T>& pk) : pk_(&pk) {
        if (T::verify_init(&st_, pk.bytes().data(), PublicKey<T>::size) != 0) throw Error("tamok: verify_init failed");
    }
    Verifier(const PublicKey<T>&&) = delete;
    Verifier(const Verifier&) = delete;
    Verifier& operator=(const Verifier&) = delete;
    ~Verifier() { wipe(&st_, sizeof st_); }

    Verifier& update(bytes_view piece) {
        if (done_) throw std::logic_error("tamok: Verifier already finished");
        if (T::stream_update(&st_, piece.data(), piece.size()) != 0) throw Error("tamok: message too long");
        return *this;
    }
    // True if sig (of any length) is a valid signature of the streamed message.
    [[nodiscard]] bool finish(bytes_view sig) {
        if (done_) throw std::logic_error("tamok: Verifier already finished");
        done_ = true;
        static constexpr uint8_t kNone = 0;
        return T::verify_final(&st_, pk_->bytes().data(), PublicKey<T>::size, sig.empty() ? &kNone : sig.data(),
                               sig.size()) == 0;
    }
    [[nodiscard]] bool finish(const Signature<T>& sig) { return finish(bytes_view(sig.bytes())); }

private:
    ::sig_stream st_{};
    const PublicKey<T>* pk_;
    bool done_ = false;
};

// Calls f with the traits of set s. Only valid sets get here: the Any
// classes are made by from_bytes, which refuses the rest.
template <class F>
decltype(auto) with_set(Set s, F&& f) {
    switch (s) {
        case Set::a: return std::forward<F>(f)(set_a_traits{});
        case Set::b: return std::forward<F>(f)(set_b_traits{});
        case Set::c: break;
    }
    return std::forward<F>(f)(set_c_traits{});
}

}  // namespace detail

// Every set's names, generated once.
#define TAMOK_SIGN_CXX_SET_(ns)                                                                          \
    namespace ns {                                                                                       \
    using PublicKey = detail::PublicKey<detail::ns##_traits>;                                            \
    using SecretKey = detail::SecretKey<detail::ns##_traits>;                                            \
    using Signature = detail::Signature<detail::ns##_traits>;                                            \
    using KeyPair = detail::KeyPair<detail::ns##_traits>;                                                \
    using PreparedPublicKey = detail::PreparedPublicKey<detail::ns##_traits>;                            \
    using PreparedSecretKey = detail::PreparedSecretKey<detail::ns##_traits>;                            \
    using Signer = detail::Signer<detail::ns##_traits>;                                                  \
    using Verifier = detail::Verifier<detail::ns##_traits>;                                              \
    [[nodiscard]] inline KeyPair keygen(Generator& gen) { return detail::keygen<detail::ns##_traits>(gen); } \
    [[nodiscard]] inline KeyPair keygen_from_seed(std::span<const uint8_t, TAMOK_SIGN_SEED_BYTES> seed) {   \
        return detail::keygen_from_seed<detail::ns##_traits>(seed);                                      \
    }                                                                                                    \
    using detail::sign;                                                                                  \
    using detail::verify;                                                                                \
    }
TAMOK_SIGN_CXX_SET_(set_a)
TAMOK_SIGN_CXX_SET_(set_b)
TAMOK_SIGN_CXX_SET_(set_c)
#undef TAMOK_SIGN_CXX_SET_

using detail::sign;
using detail::verify;

// ---- The set chosen at run time --------------------------------------------
// Byte-for-byte the typed classes of the set; these need all three sets linked.

class AnyPublicKey {
public:
    // nullopt unless set is a set and bytes.size() == sizes(set).public_key.
    [[nodiscard]] static std::optional<AnyPublicKey> from_bytes(Set set, bytes_view bytes) {
        if (sizes(set).public_key == 0 || bytes.size() != sizes(set).public_key) return std::nullopt;
        return AnyPublicKey(set, bytes);
    }
    template <class T>
    explicit AnyPublicKey(const detail::PublicKey<T>& pk) : AnyPublicKey(T::set, pk.bytes()) {}

    [[nodiscard]] Set set() const noexcept { return set_; }
    [[nodiscard]] bytes_view bytes() const noexcept { return bytes_; }
    friend bool operator==(const AnyPublicKey&, const AnyPublicKey&) = default;

private:
    AnyPublicKey(Set set, bytes_view bytes) : set_(set), bytes_(bytes.begin(), bytes.end()) {}
    Set set_;
    std::vector<uint8_t> bytes_;
};

// Move-only; wiped on destruction. A moved-from key is empty().
class AnySecretKey {
public:
    // nullopt unless set is a set and bytes.size() == sizes(set).secret_key.
    [[nodiscard]] static std::optional<AnySecretKey> from_bytes(Set set, bytes_view bytes) {
        if (sizes(set).secret_key == 0 || bytes.size() != sizes(set).secret_key) return std::nullopt;
        return AnySecretKey(set, bytes);
    }
    template <class T>
    explicit AnySecretKey(detail::SecretKey<T>&& sk) : AnySecretKey(T::set, sk.bytes()) {
        if (sk.empty()) detail::moved_from("SecretKey");
        detail::SecretKey<T> gone = std::move(sk);  // wiped at the end of this scope
    }
    AnySecretKey(AnySecretKey&& other) noexcept = default;
    AnySecretKey& operator=(AnySecretKey&& other) noexcept {
        clear();
        set_ = other.set_;
        bytes_ = std::move(other.bytes_);
        other.bytes_.clear();
        return *this;
    }
    AnySecretKey(const AnySecretKey&) = delete;
    AnySecretKey& operator=(const AnySecretKey&) = delete;
    ~AnySecretKey() { clear(); }

    [[nodiscard]] Set set() const noexcept { return set_; }
    [[nodiscard]] bool empty() const noexcept { return bytes_.empty(); }
    [[nodiscard]] bytes_view bytes() const noexcept { return bytes_; }

private:
    AnySecretKey(Set set, bytes_view bytes) : set_(set), bytes_(bytes.begin(), bytes.end()) {}
    void clear() noexcept {
        if (!bytes_.empty()) detail::wipe(bytes_.data(), bytes_.size());
        bytes_.clear();
    }
    Set set_;
    std::vector<uint8_t> bytes_;
};

struct AnyKeyPair {
    AnyPublicKey public_key;
    AnySecretKey secret_key;
};

// std::invalid_argument for a value that names no set.
[[nodiscard]] inline AnyKeyPair keygen(Set set, Generator& gen) {
    if (sizes(set).public_key == 0) throw std::invalid_argument("tamok: no such parameter set");
    return detail::with_set(set, [&](auto tag) {
        auto kp = detail::keygen<decltype(tag)>(gen);
        return AnyKeyPair{AnyPublicKey(kp.public_key), AnySecretKey(std::move(kp.secret_key))};
    });
}

// The signature bytes (sizes(sk.set()).signature of them).
[[nodiscard]] inline std::vector<uint8_t> sign(const AnySecretKey& sk, bytes_view msg, Generator& gen) {
    if (sk.empty()) detail::moved_from("AnySecretKey");
    return detail::with_set(sk.set(), [&](auto tag) {
        using T = decltype(tag);
        auto typed = detail::SecretKey<T>::from_bytes(sk.bytes()).value();
        auto sig = detail::sign(typed, msg, gen);
        return std::vector<uint8_t>(sig.bytes().begin(), sig.bytes().end());
    });
}

// True if sig is a valid signature of msg under pk; false for any other bytes.
[[nodiscard]] inline bool verify(const AnyPublicKey& pk, bytes_view msg, bytes_view sig) noexcept {
    return detail::with_set(pk.set(), [&](auto tag) {
        using T = decltype(tag);
        return T::verify(pk.bytes().data(), T::pk_bytes, sig.empty() ? pk.bytes().data() : sig.data(), sig.size(),
                         msg.data(), msg.size()) == 0;
    });
}

// ---- Batches -----------------------------------------------------------------
// Many independent verifications spread over native threads. The thread
// count: nullopt (or 0) = std::thread::hardware_concurrency(), and never more
// than there are items; 1 = everything in the caller's thread, no thread is
// started. Each thread takes the next indices from a shared counter, so one
// long message does not hold the others up, and results land in their
// item's slot whatever order the threads finish in.

namespace detail {

[[nodiscard]] inline std::size_t batch_threads(std::size_t n, std::optional<unsigned> threads) noexcept {
    std::size_t t = threads.value_or(0);
    if (t == 0) t = std::max(1u, std::thread::hardware_concurrency());
    return std::max<std::size_t>(1, std::min(t, n));
}

// Calls job(i) for every i < n on batch_threads(n, threads) threads, the
// caller's among them, and returns when all are done. The first exception a
// job throws stops the handing out of further indices and is rethrown here
// once every thread has joined. A thread that cannot be started leaves its
// share to the threads that run (at worst the caller's alone).
//
// Indices are handed out in runs of `chunk`, so that the threads meet at the
// shared counter (and write neighbouring results) once per run, not per
// item; a run is at most an eighth of a thread's share, so that the last
// runs still spread over all threads.
template <class Job>
void for_each_index(std::size_t n, std::optional<unsigned> threads, Job&& job) {
    const std::size_t count = batch_threads(n, threads);
    const std::size_t chunk = std::clamp<std::size_t>(n / (count * 8), 1, 64);
    alignas(64) std::atomic<std::size_t> next{0};
    alignas(64) std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex error_mu;
    auto work = [&]() noexcept {
        for (;;) {
            const std::size_t begin = next.fetch_add(chunk, std::memory_order_relaxed);
            if (begin >= n) return;
            const std::size_t end = std::min(n, begin + chunk);
            for (std::size_t i = begin; i < end; ++i) {
                if (failed.load(std::memory_order_relaxed)) return;
                try {
                    job(i);
                } catch (...) {
                    const std::lock_guard<std::mutex> lock(error_mu);
                    if (!error) error = std::current_exception();
                    failed.store(true, std::memory_order_relaxed);
                }
            }
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t extra = count - 1;
    try {
        helpers.reserve(extra);
        for (std::size_t t = 0; t < extra; ++t) helpers.emplace_back(work);
    } catch (const std::system_error&) {  // no more threads: those running share the rest
    } catch (const std::bad_alloc&) {
    }
    work();
    for (auto& h : helpers) h.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace detail

// A key verify_batch can use: one of the typed keys (PublicKey,
// PreparedPublicKey), AnyPublicKey, or any type with a verify(key, msg, sig)
// of its own that may run on several threads at once.
template <class Key>
concept BatchVerifyKey = requires(const Key& k, bytes_view m, bytes_view s) {
    { verify(k, m, s) } -> std::convertible_to<bool>;
};

// One signature to check. The key and both buffers must stay alive and
// unchanged until verify_batch returns.
template <BatchVerifyKey Key>
struct BatchItem {
    const Key* key;
    bytes_view msg;
    bytes_view sig;
};

// results[i] = verify(*items[i].key, items[i].msg, items[i].sig), for
// results.size() == items.size() (std::invalid_argument otherwise, before
// any work). Same verdicts as one call at a time; a signature of a wrong
// length is false.
template <BatchVerifyKey Key>
void verify_batch(std::span<const BatchItem<Key>> items, std::span<bool> results,
                  std::optional<unsigned> threads = std::nullopt) {
    if (results.size() != items.size()) throw std::invalid_argument("tamok: verify_batch: results.size() != items.size()");
    detail::for_each_index(items.size(), threads, [&](std::size_t i) {
        results[i] = static_cast<bool>(verify(*items[i].key, items[i].msg, items[i].sig));
    });
}

// The same, into a new vector.
template <BatchVerifyKey Key>
[[nodiscard]] std::vector<bool> verify_batch(std::span<const BatchItem<Key>> items,
                                             std::optional<unsigned> threads = std::nullopt) {
    const std::unique_ptr<bool[]> ok(new bool[items.size()]());
    verify_batch(items, std::span<bool>(ok.get(), items.size()), threads);
    return std::vector<bool>(ok.get(), ok.get() + items.size());
}

}  // namespace tamok

#endif  // C++20
