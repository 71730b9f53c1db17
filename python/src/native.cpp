// SPDX-License-Identifier: Apache-2.0 OR MIT
// tamok_sign._native: the compiled part of the Python package, linked with
// all three sets. tamok_sign/__init__.py re-exports it; tamok_sign/__init__.pyi
// is its typed interface.
//
// Buffers: every byte argument is read through the buffer protocol, in place
// (the message is never copied), and the view is held until the call returns,
// so the exporter cannot resize or free it while the GIL is released.
// Refusals raise before anything is computed or stored: ValueError for a
// wrong length, set name or state, TypeError for an object that is no buffer.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/secure_clear.h"
#include "tamok/sign.hpp"

namespace py = pybind11;

namespace {

constexpr std::size_t kSeedBytes = TAMOK_SIGN_SEED_BYTES;
constexpr std::size_t kRndBytes = TAMOK_SIGN_RND_BYTES;
// Below this many bytes an update hashes faster than the GIL changes hands.
constexpr std::size_t kReleaseGilBytes = 16 * 1024;
// key_id: the first bytes of tr = XOF(pk), which is 64 bytes long.
constexpr std::size_t kTrBytes = 64;
// Each byte becomes two hex digits in key_id(), so 8 bytes give an identifier of 16 characters.
constexpr std::size_t kKeyIdBytes = 8;

// One set's functions behind a common signature: the prepared keys are
// distinct types per set, so they travel as void* and each thunk casts back.
struct SetOps {
    // The set's letter. It appears in error messages and in the pickled form of a PublicKey, where
    // set_of() must be able to read it back.
    char name;
    // Exact lengths for this set. Inputs are compared with them before the C functions see a
    // pointer, and output buffers are allocated from them.
    std::size_t pk_bytes, sk_bytes, sig_bytes;
    // The public key outputs come before the secret key outputs, each followed by its length. Both
    // buffers are plain uint8_t pointers, so the compiler cannot catch a swap.
    int32_t (*keygen_from_seed)(const uint8_t*, uint64_t, uint8_t*, uint64_t*, uint8_t*, uint64_t*);
    int32_t (*public_key_from_secret)(const uint8_t*, uint64_t, uint8_t*, uint64_t*);
    // A null result is reported by the constructors of PublicKey and SecretKey as std::bad_alloc.
    // A non-null result must go back to the free function of the same set.
    void* (*prepare_pk)(const uint8_t*, uint64_t);
    int32_t (*verify_prepared)(const void*, const uint8_t*, uint64_t, const uint8_t*, uint64_t);
    void (*free_pk)(void*);
    void* (*prepare_sk)(const uint8_t*, uint64_t);
    int32_t (*sign_prepared)(const void*, const uint8_t*, uint64_t, const uint8_t*, uint64_t, uint8_t*, uint64_t*);
    void (*free_sk)(void*);
    int32_t (*sign_init)(::sig_stream*, const uint8_t*, uint64_t);
    int32_t (*verify_init)(::sig_stream*, const uint8_t*, uint64_t);
    int32_t (*stream_update)(::sig_stream*, const uint8_t*, uint64_t);
    int32_t (*sign_final)(::sig_stream*, const uint8_t*, uint64_t, const uint8_t*, uint64_t, uint8_t*, uint64_t*);
    int32_t (*verify_final)(::sig_stream*, const uint8_t*, uint64_t, const uint8_t*, uint64_t);
};

// Builds the table entry of one set from its traits class. The lambdas capture nothing, so they
// convert to plain function pointers and the whole table can be a compile-time constant.
template <class T>
constexpr SetOps ops_of() {
    using PK = typename T::prepared_pk;
    using SK = typename T::prepared_sk;
    // The initializers are matched to the fields of SetOps by position. Neighbours such as
    // sign_init and verify_init have the same type, so exchanging two of them would still compile
    // and call the wrong function.
    return SetOps{
        tamok::set_name(T::set),
        T::pk_bytes,
        T::sk_bytes,
        T::sig_bytes,
        T::keygen_from_seed,
        T::public_key_from_secret,
        [](const uint8_t* pk, uint64_t n) -> void* { return T::prepare_pk(pk, n); },
        [](const void* p, const uint8_t* sn, uint64_t sn_len, const uint8_t* m, uint64_t m_len) {
            // The cast is valid only for a pointer made by prepare_pk of this same set. PublicKey
            // guarantees it by keeping ops_ and prepared_ together for its whole life.
            return T::verify_prepared(static_cast<const PK*>(p), sn, sn_len, m, m_len);
        },
        [](void* p) { T::free_prepared_pk(static_cast<PK*>(p)); },
        [](const uint8_t* sk, uint64_t n) -> void* { return T::prepare_sk(sk, n); },
        [](const void* p, const uint8_t* m, uint64_t m_len, const uint8_t* rnd, uint64_t rnd_len, uint8_t* sn,
           uint64_t* sn_len) {
            return T::sign_prepared(static_cast<const SK*>(p), m, m_len, rnd, rnd_len, sn, sn_len);
        },
        [](void* p) { T::free_prepared_sk(static_cast<SK*>(p)); },
        T::sign_init,
        T::verify_init,
        T::stream_update,
        T::sign_final,
        T::verify_final,
    };
}

// set_of() indexes this array with the numeric value of the parsed set, so the order here must
// follow that enumeration. The key objects keep pointers to these entries, and PublicKey::equals
// compares sets by entry address, so an entry must not be duplicated or copied.
constexpr SetOps kSets[] = {
    ops_of<tamok::detail::set_a_traits>(),
    ops_of<tamok::detail::set_b_traits>(),
    ops_of<tamok::detail::set_c_traits>(),
};

[[noreturn]] void value_error(const std::string& what) { throw py::value_error(what); }

// "A", "B" or "C" (lower case accepted, as by the tool's -S).
const SetOps& set_of(const py::handle& name) {
    // Checked by hand because pybind11's conversion to std::string also accepts bytes. This way
    // b'A' and 1 both give a TypeError that names the offending type.
    if (!PyUnicode_Check(name.ptr())) {
        throw py::type_error(std::string("set: expected 'A', 'B' or 'C', not an object of type ") +
                             Py_TYPE(name.ptr())->tp_name);
    }
    const auto s = name.cast<std::string>();
    const auto set = tamok::parse_set(s);
    if (!set) value_error("unknown parameter set '" + s + "': expected 'A', 'B' or 'C'");
    return kSets[static_cast<int>(*set)];
}

std::string set_str(const SetOps& ops) { return std::string(1, ops.name); }

// A read-only, C-contiguous view of a buffer, held for as long as this lives.
// Destroyed with the GIL held (it is declared before any gil_scoped_release).
class View {
public:
    // Takes the view in three steps: is the object a buffer at all, does it export one, and is it
    // contiguous. what is the argument's name as the Python caller knows it, for the messages.
    View(const py::handle& obj, const char* what) {
        if (!PyObject_CheckBuffer(obj.ptr())) {
            throw py::type_error(std::string(what) +
                                 ": expected a bytes-like object (bytes, bytearray, memoryview, array), not " +
                                 Py_TYPE(obj.ptr())->tp_name);
        }
        // This request allows read-only and strided exporters. A sliced view such as
        // memoryview(b)[::2] therefore gets through here and is refused below with a message that
        // names the argument. If the exporter itself refuses, its own Python exception is passed
        // on.
        if (PyObject_GetBuffer(obj.ptr(), &view_, PyBUF_RECORDS_RO) != 0) throw py::error_already_set();
        if (!PyBuffer_IsContiguous(&view_, 'C')) {
            // Throwing from the constructor means that the destructor will not run, so the view
            // has to be released here or the exporter would stay locked.
            PyBuffer_Release(&view_);
            throw py::value_error(std::string(what) + ": expected a C-contiguous buffer");
        }
    }
    // A copy would release the same Py_buffer a second time.
    View(const View&) = delete;
    View& operator=(const View&) = delete;
    ~View() { PyBuffer_Release(&view_); }

    const uint8_t* data() const noexcept {
        // A zero-length view may carry a null pointer; the library takes none
        // except for an empty message, so hand it a valid address.
        static const uint8_t kNone = 0;
        return view_.len == 0 ? &kNone : static_cast<const uint8_t*>(view_.buf);
    }
    // Py_buffer counts len in bytes, not items: an array of 16 four-byte integers has size 64 and
    // passes a check for 64 bytes.
    std::size_t size() const noexcept { return static_cast<std::size_t>(view_.len); }

    // Refuses a view whose length is not n: "<what>[ of set X] must be n
    // bytes". The message is built only then, so the check costs a compare on
    // the path of every call.
    const View& expect(std::size_t n, const char* what, const SetOps* set = nullptr) const {
        // For a 63-byte rnd the text reads "rnd must be 64 bytes, got 63"; with a set given, " of
        // set A" follows the name.
        if (size() != n) {
            std::string m = what;
            if (set != nullptr) m += std::string(" of set ") + set->name;
            value_error(m + " must be " + std::to_string(n) + " bytes, got " + std::to_string(size()));
        }
        return *this;
    }

private:
    Py_buffer view_{};
};

// A bytes object of n bytes to be filled in place before anyone sees it.
py::bytes fresh_bytes(std::size_t n) {
    // A null source leaves the contents uninitialized. The caller must fill all n bytes before
    // handing the object out, or drop it by throwing, as the signing paths do when they fail.
    PyObject* b = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(n));
    if (b == nullptr) throw py::error_already_set();
    // The call above returned a new reference, so it is taken over without another increment;
    // borrowing here would leak the object.
    return py::reinterpret_steal<py::bytes>(b);
}
// Gives write access to an object that Python treats as immutable. Write through it only while the
// object is fresh and no Python code can hold a reference; later uses must only read.
uint8_t* bytes_data(const py::bytes& b) { return reinterpret_cast<uint8_t*>(PyBytes_AS_STRING(b.ptr())); }

// Secret bytes on the heap, wiped when freed.
struct Wiped {
    // A unique_ptr to an array does not know its length, so the deleter carries it for the wipe.
    std::size_t n;
    void operator()(uint8_t* p) const noexcept {
        tamok::detail::wipe(p, n);
        delete[] p;
    }
};
using SecretBytes = std::unique_ptr<uint8_t[], Wiped>;
// The parentheses after new zero the array, so the buffer has defined contents even if the
// function meant to fill it fails.
SecretBytes secret_bytes(std::size_t n) { return SecretBytes(new uint8_t[n](), Wiped{n}); }

// Randomness: the caller's 64 bytes, or 64 fresh ones from getrandom.
class Randomness {
public:
    // After construction data_ points to kRndBytes readable bytes, either in own_ or in the
    // caller's buffer. The pointer into own_ would dangle in a copy; the View inside given_ makes
    // the class non-copyable, which rules that out.
    explicit Randomness(const py::handle& rnd) {
        if (rnd.is_none()) {
            tamok::detail::os_random(own_.bytes.data(), own_.bytes.size());
            data_ = own_.bytes.data();
        } else {
            // The view is a member rather than a local, so the caller's bytes stay pinned until
            // signing, which runs without the GIL, has finished.
            given_.emplace(rnd, "rnd");
            given_->expect(kRndBytes, "rnd");
            data_ = given_->data();
        }
    }
    const uint8_t* data() const noexcept { return data_; }

private:
    tamok::detail::SecretBuffer<kRndBytes> own_;
    std::optional<View> given_;
    const uint8_t* data_ = nullptr;
};

// The exception class, created at import and kept for the life of the
// process (a py::object here would be released after the interpreter ends).
PyObject* g_invalid_signature = nullptr;

// Needs the GIL, since it sets the Python error and lets error_already_set pick it up. The callers
// therefore reach it only after their gil_scoped_release has ended.
[[noreturn]] void invalid_signature() {
    PyErr_SetString(g_invalid_signature, "the signature does not verify");
    throw py::error_already_set();
}

// ---- PublicKey ---------------------------------------------------------------

class PublicKey {
public:
    // pk must point to ops.pk_bytes bytes; the length is checked by from_bytes or known from key
    // generation. The bytes are copied first, so that preparation reads this object's own copy and
    // not a caller's buffer.
    PublicKey(const SetOps& ops, const uint8_t* pk) : ops_(&ops), bytes_(fresh_bytes(ops.pk_bytes)) {
        std::memcpy(bytes_data(bytes_), pk, ops.pk_bytes);
        {
            py::gil_scoped_release nogil;
            prepared_ = ops.prepare_pk(bytes_data(bytes_), ops.pk_bytes);
        }
        // Thrown once the GIL is held again. The destructor does not run for a half-built object,
        // and there is nothing prepared to free.
        if (prepared_ == nullptr) throw std::bad_alloc();
    }
    PublicKey(const PublicKey&) = delete;
    PublicKey& operator=(const PublicKey&) = delete;
    ~PublicKey() { ops_->free_pk(prepared_); }

    // The set is resolved before the data is looked at, because the expected length depends on it.
    // Unpickling goes through here too, so pickled data gets the same checks.
    static std::unique_ptr<PublicKey> from_bytes(const py::handle& set, const py::handle& data) {
        const SetOps& ops = set_of(set);
        View v(data, "data");
        v.expect(ops.pk_bytes, "a public key", &ops);
        return std::make_unique<PublicKey>(ops, v.data());
    }

    const SetOps& ops() const noexcept { return *ops_; }
    const py::bytes& bytes() const noexcept { return bytes_; }
    const uint8_t* data() const noexcept { return bytes_data(bytes_); }

    // Computed on first use and cached, hence not const. An empty string means not yet computed,
    // which is unambiguous because a finished identifier has 16 characters.
    const std::string& key_id() {
        if (key_id_.empty()) {
            uint8_t tr[kTrBytes];
            // Both lengths are passed in bits: 64 output bytes become 512. The key length is
            // widened to 64 bits before the multiplication.
            pseudoXOF(kTrBytes * 8, data(), uint64_t{ops_->pk_bytes} * 8, tr);
            static constexpr char kHex[] = "0123456789ABCDEF";
            std::string id;
            for (std::size_t i = 0; i < kKeyIdBytes; ++i) {
                // High half first, so the byte 0x3F is written as "3F".
                id += kHex[tr[i] >> 4];
                id += kHex[tr[i] & 15];
            }
            key_id_ = id;
        }
        return key_id_;
    }

    // A signature of the wrong length raises ValueError before any computation, while one of the
    // right length that fails raises InvalidSignature. Both views are declared before the GIL is
    // released, so they are released only after it has been taken back.
    void verify(const py::handle& sig, const py::handle& data) const {
        View s(sig, "sig");
        s.expect(ops_->sig_bytes, "a signature", ops_);
        View m(data, "data");
        int32_t rc;
        {
            py::gil_scoped_release nogil;
            rc = ops_->verify_prepared(prepared_, s.data(), s.size(), m.data(), m.size());
        }
        if (rc != 0) invalid_signature();
    }

    bool equals(const PublicKey& other) const {
        // Comparing the table pointers first also ensures that both keys have the same length
        // before memcmp reads ops_->pk_bytes from each.
        return ops_ == other.ops_ && std::memcmp(data(), other.data(), ops_->pk_bytes) == 0;
    }

private:
    const SetOps* ops_;
    py::bytes bytes_;  // immutable; to_bytes() hands out this very object
    void* prepared_ = nullptr;
    std::string key_id_;
};

// ---- Streams -----------------------------------------------------------------

// A stream's state with its lock. update() of a large chunk runs without the
// GIL, so two threads sharing a Signer could otherwise hash into it at once.
// Lock order: the GIL is released before the mutex is taken, and the mutex is
// released before the GIL is taken back.
class Stream {
public:
    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    // Runs for an abandoned stream as well as a finished one, and also when the constructor of the
    // owning Signer or Verifier throws after this member was built.
    ~Stream() { tamok::detail::wipe(&st_, sizeof st_); }

    ::sig_stream* state() noexcept { return &st_; }

    // Runs f(state) under the lock unless the stream is finished; f returns
    // the library's 0 / -1. Returns f's result, or nullopt if finished.
    template <class F>
    std::optional<int32_t> run(F&& f, bool release_gil, bool finish) {
        // Stays empty if the body finds the stream finished; that is how the callers tell a
        // repeated finalization from a failure of the library.
        std::optional<int32_t> rc;
        auto body = [&] {
            // done_ is tested and set under the same lock that covers f. If two threads finalize
            // at once, one runs f and the other sees done_ and gets nullopt.
            std::lock_guard<std::mutex> lock(mu_);
            if (done_) return;
            rc = f(&st_);
            // Set whatever f returned, so a finalization that failed cannot be repeated on the
            // used state.
            if (finish) done_ = true;
        };
        if (release_gil) {
            // Destroyed after body() has returned and its lock_guard is gone, which gives the
            // order described above.
            py::gil_scoped_release nogil;
            body();
        } else {
            // May wait for the mutex with the GIL held. That cannot deadlock, because a thread
            // hashing without the GIL gives up the mutex before it asks for the GIL.
            body();
        }
        return rc;
    }

private:
    std::mutex mu_;
    ::sig_stream st_{};
    bool done_ = false;
};

// Shared by Signer and Verifier; owner only serves the message. A chunk of 16383 bytes is hashed
// with the GIL held, one of 16384 bytes without it. An update does not mark the stream finished.
void update_stream(Stream& s, const SetOps& ops, const py::handle& chunk, const char* owner) {
    View v(chunk, "chunk");
    const auto rc = s.run([&](::sig_stream* st) { return ops.stream_update(st, v.data(), v.size()); },
                          v.size() >= kReleaseGilBytes, false);
    if (!rc) value_error(std::string("this ") + owner + " was already finalized");
    if (*rc != 0) value_error("the message is too long (over 2^61 bytes)");
}

class Verifier {
public:
    // pk must be the object inside pk_ref, since only that reference keeps the pointer pk_ valid.
    // The stream is initialized through state() without the lock, which is fine while no other
    // thread can know this object.
    Verifier(py::object pk_ref, const PublicKey& pk, const py::handle& sig) : pk_ref_(std::move(pk_ref)), pk_(&pk) {
        View s(sig, "sig");
        s.expect(pk.ops().sig_bytes, "a signature", &pk.ops());
        // Copied, unlike the message: the signature is needed only in verify(), and the caller may
        // change or free its buffer between the calls.
        sig_.assign(s.data(), s.data() + s.size());
        if (pk.ops().verify_init(stream_.state(), pk.data(), pk.ops().pk_bytes) != 0)
            value_error("the public key was refused");
    }
    void update(const py::handle& chunk) { update_stream(stream_, pk_->ops(), chunk, "Verifier"); }
    void verify() {
        const SetOps& ops = pk_->ops();
        // The GIL is released whatever the message size, and the stream is finished whether or not
        // the signature turns out valid.
        const auto rc = stream_.run(
            [&](::sig_stream* st) { return ops.verify_final(st, pk_->data(), ops.pk_bytes, sig_.data(), sig_.size()); },
            true, true);
        if (!rc) value_error("this Verifier was already finalized");
        if (*rc != 0) invalid_signature();
    }

private:
    py::object pk_ref_;  // keeps pk_ alive
    const PublicKey* pk_;
    std::vector<uint8_t> sig_;
    Stream stream_;
};

// ---- SecretKey ---------------------------------------------------------------

class SecretKey {
public:
    // sk: the key bytes; pk: its public key when known (key generation), or null.
    SecretKey(const SetOps& ops, const uint8_t* sk, const uint8_t* pk)
        : ops_(&ops), bytes_(secret_bytes(ops.sk_bytes)) {
        std::memcpy(bytes_.get(), sk, ops.sk_bytes);
        // Without a public key the vector stays empty, and public_key() takes that as the sign
        // that it must be recomputed.
        if (pk != nullptr) pk_bytes_.assign(pk, pk + ops.pk_bytes);
        {
            py::gil_scoped_release nogil;
            prepared_ = ops.prepare_sk(bytes_.get(), ops.sk_bytes);
        }
        // The secret copy is still wiped on this path: bytes_ is a fully built member, so its
        // deleter runs although the destructor of SecretKey does not.
        if (prepared_ == nullptr) throw std::bad_alloc();
    }
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;
    ~SecretKey() { ops_->free_sk(prepared_); }

    // Common end of generate() and from_seed(). seed must hold kSeedBytes bytes and stay valid
    // during the call, which runs without the GIL. The secret key exists twice for a moment, here
    // and in the new object, and both copies are in wiping buffers.
    static std::unique_ptr<SecretKey> from_seed_bytes(const SetOps& ops, const uint8_t* seed) {
        auto sk = secret_bytes(ops.sk_bytes);
        std::vector<uint8_t> pk(ops.pk_bytes);
        uint64_t pk_len = 0, sk_len = 0;
        int32_t rc;
        {
            py::gil_scoped_release nogil;
            rc = ops.keygen_from_seed(seed, kSeedBytes, pk.data(), &pk_len, sk.get(), &sk_len);
        }
        // The reported lengths are checked as well as the result, because the constructor copies
        // the full size of the set from both buffers.
        if (rc != 0 || pk_len != ops.pk_bytes || sk_len != ops.sk_bytes)
            throw std::runtime_error("key generation failed");
        return std::make_unique<SecretKey>(ops, sk.get(), pk.data());
    }

    static std::unique_ptr<SecretKey> generate(const py::handle& set) {
        const SetOps& ops = set_of(set);
        tamok::detail::SecretBuffer<kSeedBytes> seed;
        tamok::detail::os_random(seed.bytes.data(), seed.bytes.size());
        return from_seed_bytes(ops, seed.bytes.data());
    }

    static std::unique_ptr<SecretKey> from_seed(const py::handle& set, const py::handle& seed) {
        const SetOps& ops = set_of(set);
        View v(seed, "seed");
        v.expect(kSeedBytes, "seed");
        return from_seed_bytes(ops, v.data());
    }

    // Checks the length but does not compare the parts of the key with one another; public_key()
    // is where a mismatch is reported.
    static std::unique_ptr<SecretKey> from_bytes(const py::handle& set, const py::handle& data) {
        const SetOps& ops = set_of(set);
        View v(data, "data");
        v.expect(ops.sk_bytes, "a secret key", &ops);
        return std::make_unique<SecretKey>(ops, v.data(), nullptr);
    }

    const SetOps& ops() const noexcept { return *ops_; }
    const uint8_t* data() const noexcept { return bytes_.get(); }
    // The copy's last bytes stay in the vector registers (memcpy); they are
    // cleared, as the library's own entries clear them on return.
    py::bytes to_bytes() const {
        py::bytes out(reinterpret_cast<const char*>(bytes_.get()), ops_->sk_bytes);
        tamok::clear_vector_registers();
        return out;
    }

    // The public key, made once: from key generation, or recomputed from the
    // key bytes (sig_public_key_from_secret, which also proves them genuine).
    py::object public_key() {
        // Two caches are filled in turn: pk_bytes_ with the raw key, then public_key_ with the
        // Python object that later calls return. None marks the second as empty.
        if (public_key_.is_none()) {
            if (pk_bytes_.empty()) {
                // A local buffer, because another thread may enter this method while the GIL is
                // released. pk_bytes_ is assigned only after the GIL is back. A key that is
                // refused leaves both caches empty, so the next call computes and fails again.
                std::vector<uint8_t> pk(ops_->pk_bytes);
                uint64_t pk_len = 0;
                int32_t rc;
                {
                    py::gil_scoped_release nogil;
                    rc = ops_->public_key_from_secret(bytes_.get(), ops_->sk_bytes, pk.data(), &pk_len);
                }
                if (rc != 0) {
                    value_error("the secret key of set " + set_str(*ops_) +
                                " is not genuine: its parts do not belong together, so it has no public key");
                }
                pk_bytes_ = std::move(pk);
            }
            // The cast hands ownership of the new PublicKey to Python; this object keeps one
            // reference to it.
            public_key_ = py::cast(std::make_unique<PublicKey>(*ops_, pk_bytes_.data()));
        }
        return public_key_;
    }

    py::bytes sign(const py::handle& data, const py::handle& rnd) const {
        Randomness r(rnd);
        View m(data, "data");
        // The library writes straight into this object without the GIL, which is possible because
        // no Python code has seen it yet. If signing fails, the exception drops it unread.
        py::bytes sig = fresh_bytes(ops_->sig_bytes);
        uint64_t len = 0;
        int32_t rc;
        {
            py::gil_scoped_release nogil;
            rc = ops_->sign_prepared(prepared_, m.data(), m.size(), r.data(), kRndBytes, bytes_data(sig), &len);
        }
        if (rc != 0 || len != ops_->sig_bytes) signing_refused();
        return sig;
    }

    [[noreturn]] void signing_refused() const {
        value_error("the secret key of set " + set_str(*ops_) +
                    " gave no signature (every attempt was rejected): it is not a genuine key");
    }

private:
    const SetOps* ops_;
    SecretBytes bytes_;
    std::vector<uint8_t> pk_bytes_;
    void* prepared_ = nullptr;
    // None until public_key() succeeds. It is a Python reference, so a SecretKey must be destroyed
    // with the GIL held.
    py::object public_key_ = py::none();
};

class Signer {
public:
    // Starts the stream from the key bytes, not from the prepared key. sk must be the object
    // inside sk_ref, which keeps it alive for finalize(), where the key bytes are read again.
    Signer(py::object sk_ref, const SecretKey& sk) : sk_ref_(std::move(sk_ref)), sk_(&sk) {
        if (sk.ops().sign_init(stream_.state(), sk.data(), sk.ops().sk_bytes) != 0)
            value_error("the secret key was refused");
    }
    void update(const py::handle& chunk) { update_stream(stream_, sk_->ops(), chunk, "Signer"); }
    py::bytes finalize(const py::handle& rnd) {
        const SetOps& ops = sk_->ops();
        Randomness r(rnd);  // a wrong rnd is refused before the stream is touched
        py::bytes sig = fresh_bytes(ops.sig_bytes);
        uint64_t len = 0;
        const auto rc = stream_.run(
            [&](::sig_stream* st) {
                return ops.sign_final(st, sk_->data(), ops.sk_bytes, r.data(), kRndBytes, bytes_data(sig), &len);
            },
            true, true);
        // Thrown before len is looked at, since a finished stream never ran the lambda and len is
        // still 0. A refusal on the next line leaves the Signer finished too.
        if (!rc) value_error("this Signer was already finalized");
        if (*rc != 0 || len != ops.sig_bytes) sk_->signing_refused();
        return sig;
    }

private:
    py::object sk_ref_;  // keeps sk_ alive
    const SecretKey* sk_;
    Stream stream_;
};

// Bound to __reduce__, __reduce_ex__, __copy__ and __deepcopy__, because pickle and the copy
// module look these up separately; leaving one out would open that route or give a less helpful
// error.
[[noreturn]] void refuse_copy(const py::handle&) {
    throw py::type_error(
        "a SecretKey cannot be pickled or copied: use to_bytes() explicitly and store the bytes as a secret");
}

}  // namespace

PYBIND11_MODULE(_native, m) {
    m.doc() = "TAMOK-SIGN signatures: the compiled module of the tamok_sign package.";
    m.attr("__version__") = tamok_sign_version();
    m.attr("SETS") = py::make_tuple("A", "B", "C");

    g_invalid_signature =
        PyErr_NewExceptionWithDoc("tamok_sign.InvalidSignature",
                                  "The signature does not verify for this key and message.", PyExc_Exception, nullptr);
    if (g_invalid_signature == nullptr) throw py::error_already_set();
    // Borrowing adds a reference for the module attribute, so the global pointer keeps its own and
    // stays valid even if Python code deletes the attribute.
    m.attr("InvalidSignature") = py::reinterpret_borrow<py::object>(g_invalid_signature);

    m.def(
        "sizes",
        [](const py::handle& set) {
            const SetOps& ops = set_of(set);
            return py::make_tuple(ops.pk_bytes, ops.sk_bytes, ops.sig_bytes);
        },
        py::arg("set"), "(public key, secret key, signature) lengths in bytes of a set.");

    py::class_<PublicKey> pk(m, "PublicKey", py::is_final(),
                             "A public key, prepared once for many verifications. Immutable.");
    pk.def_static("from_bytes", &PublicKey::from_bytes, py::arg("set"), py::arg("data"),
                  "The public key of set `set` held in `data` (the library's public key bytes).")
        .def("to_bytes", [](const PublicKey& k) { return k.bytes(); })
        .def_property_readonly("set", [](const PublicKey& k) { return set_str(k.ops()); })
        .def_property_readonly("key_id", &PublicKey::key_id,
                               "16 upper-case hex digits: the first 8 bytes of XOF(public key)")
        .def("verify", &PublicKey::verify, py::arg("sig"), py::arg("data"),
             "None if `sig` is a valid signature of `data`; raises InvalidSignature otherwise.")
        .def(
            "verifier",
            [](py::object self, const py::handle& sig) {
                // self is passed twice on purpose: as an object to hold the reference, and as the
                // C++ key inside it.
                return std::make_unique<Verifier>(self, self.cast<const PublicKey&>(), sig);
            },
            py::arg("sig"), "A Verifier of `sig` over a message given in pieces.")
        .def(
            "__eq__",
            [](const PublicKey& a, const py::object& b) -> py::object {
                // Returning NotImplemented instead of raising lets Python try the other operand
                // and then fall back to identity, so comparing a key with 3 gives False.
                if (!py::isinstance<PublicKey>(b)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                return py::bool_(a.equals(b.cast<const PublicKey&>()));
            },
            py::arg("other"))
        .def("__hash__", [](const PublicKey& k) { return py::hash(k.bytes()); })
        .def("__repr__",
             [](PublicKey& k) {
                 return "<tamok_sign.PublicKey set=" + set_str(k.ops()) + " key_id=" + k.key_id() + ">";
             })
        .def("__copy__", [](py::object self) { return self; })
        .def(
            "__deepcopy__", [](py::object self, const py::handle&) { return self; }, py::arg("memo"))
        .def(py::pickle([](const PublicKey& k) { return py::make_tuple(set_str(k.ops()), k.bytes()); },
                        [](const py::tuple& t) {
                            // The size is checked before t[0] and t[1] are read; the set name and
                            // the key length are then checked by from_bytes.
                            if (t.size() != 2) value_error("a pickled PublicKey is (set, bytes)");
                            return PublicKey::from_bytes(t[0], t[1]);
                        }));

    py::class_<SecretKey> sk(m, "SecretKey", py::is_final(),
                             "A secret key, prepared once for many signatures. Wiped from memory when collected.");
    sk.def_static("generate", &SecretKey::generate, py::arg("set"),
                  "A new key pair of set `set` from 64 bytes of operating-system randomness (getrandom).")
        .def_static("from_seed", &SecretKey::from_seed, py::arg("set"), py::arg("seed"),
                    "The key pair of set `set` made from 64 seed bytes (sig_keygen_from_seed).")
        .def_static("from_bytes", &SecretKey::from_bytes, py::arg("set"), py::arg("data"),
                    "The secret key of set `set` held in `data` (the library's secret key bytes).")
        .def("public_key", &SecretKey::public_key,
             "The PublicKey of this key; ValueError for a key whose parts do not belong together.")
        .def("to_bytes", &SecretKey::to_bytes, "The library's secret key bytes: store them as a secret.")
        .def_property_readonly("set", [](const SecretKey& k) { return set_str(k.ops()); })
        .def("sign", &SecretKey::sign, py::arg("data"), py::arg("rnd") = py::none(),
             "The signature of `data`, with 64 bytes `rnd` or, by default, 64 fresh bytes from getrandom.")
        .def(
            "signer", [](py::object self) { return std::make_unique<Signer>(self, self.cast<const SecretKey&>()); },
            "A Signer of a message given in pieces.")
        .def("__repr__", [](const SecretKey& k) { return "<tamok_sign.SecretKey set=" + set_str(k.ops()) + ">"; })
        .def("__reduce__", [](const py::handle& self) { refuse_copy(self); })
        .def(
            "__reduce_ex__", [](const py::handle& self, const py::handle&) { refuse_copy(self); }, py::arg("protocol"))
        .def("__copy__", [](const py::handle& self) { refuse_copy(self); })
        .def(
            "__deepcopy__", [](const py::handle& self, const py::handle&) { refuse_copy(self); }, py::arg("memo"));

    py::class_<Signer>(m, "Signer", py::is_final(),
                       "Signs a message given in pieces; equal to SecretKey.sign of the pieces joined.")
        .def("update", &Signer::update, py::arg("chunk"), "Appends `chunk` to the message.")
        .def("finalize", &Signer::finalize, py::arg("rnd") = py::none(),
             "The signature; the Signer is finished afterwards.");

    py::class_<Verifier>(m, "Verifier", py::is_final(),
                         "Verifies a signature of a message given in pieces; equal to PublicKey.verify.")
        .def("update", &Verifier::update, py::arg("chunk"), "Appends `chunk` to the message.")
        .def("verify", &Verifier::verify, "None if the signature is valid; raises InvalidSignature otherwise.");

    // Makes the names appear as tamok_sign.PublicKey and so on, without the _native part. Pickle
    // stores the class under this module name, so the package must keep exporting PublicKey for
    // pickled keys to load.
    for (const char* name : {"PublicKey", "SecretKey", "Signer", "Verifier", "sizes"})
        m.attr(name).attr("__module__") = "tamok_sign";
}
