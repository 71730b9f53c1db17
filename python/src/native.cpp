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
//
// Arguments: every entry is bound as f(*args, **kwargs) and matches its
// arguments itself (class Call), against the signature at the head of its
// docstring, which is also what help() and inspect.signature show. pybind11's
// own matching is never reached, so its "incompatible function arguments ...
// Invoked with: ..." refusal, which prints the arguments (a secret key, a
// seed), cannot happen. No refusal here prints an argument's value (but a
// set name of up to 4 characters): they name parameters, types and lengths.
#include <pybind11/pybind11.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keyform/keyform.h"
#include "platform/secure_clear.h"
#include "tamok/sign.hpp"
#include "tamok/sign_any.h"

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

// One set of the library's run-time table (<tamok/sign_any.h>), with its
// lengths in the module's size type. Prepared keys travel as void*: each is a
// tamok_scheme_prepared_pk / _sk that remembers its scheme.
struct SetOps {
    const tamok_scheme* scheme;
    char name;
    std::size_t pk_bytes, sk_bytes, sig_bytes;

    int32_t keygen_from_seed(const uint8_t* seed, uint64_t seed_len, uint8_t* pk, uint64_t* pk_len, uint8_t* sk,
                             uint64_t* sk_len) const {
        return tamok_scheme_keygen_from_seed(scheme, seed, seed_len, pk, pk_len, sk, sk_len);
    }
    int32_t public_key_from_secret(const uint8_t* sk, uint64_t sk_len, uint8_t* pk, uint64_t* pk_len) const {
        return tamok_scheme_public_key_from_secret(scheme, sk, sk_len, pk, pk_len);
    }
    void* prepare_pk(const uint8_t* pk, uint64_t n) const { return tamok_scheme_prepare_pk(scheme, pk, n); }
    int32_t verify_prepared(const void* p, const uint8_t* sn, uint64_t sn_len, const uint8_t* m,
                            uint64_t m_len) const {
        return tamok_scheme_verify_prepared(scheme, static_cast<const tamok_scheme_prepared_pk*>(p), sn, sn_len, m,
                                            m_len);
    }
    void free_pk(void* p) const { tamok_scheme_free_prepared_pk(static_cast<tamok_scheme_prepared_pk*>(p)); }
    void* prepare_sk(const uint8_t* sk, uint64_t n) const { return tamok_scheme_prepare_sk(scheme, sk, n); }
    int32_t sign_prepared(const void* p, const uint8_t* m, uint64_t m_len, const uint8_t* rnd, uint64_t rnd_len,
                          uint8_t* sn, uint64_t* sn_len) const {
        return tamok_scheme_sign_prepared(scheme, static_cast<const tamok_scheme_prepared_sk*>(p), m, m_len, rnd,
                                          rnd_len, sn, sn_len);
    }
    void free_sk(void* p) const { tamok_scheme_free_prepared_sk(static_cast<tamok_scheme_prepared_sk*>(p)); }
    int32_t sign_init(::sig_stream* st, const uint8_t* sk, uint64_t n) const {
        return tamok_scheme_sign_init(scheme, st, sk, n);
    }
    int32_t verify_init(::sig_stream* st, const uint8_t* pk, uint64_t n) const {
        return tamok_scheme_verify_init(scheme, st, pk, n);
    }
    int32_t stream_update(::sig_stream* st, const uint8_t* m, uint64_t n) const {
        return tamok_scheme_stream_update(scheme, st, m, n);
    }
    int32_t sign_final(::sig_stream* st, const uint8_t* sk, uint64_t sk_len, const uint8_t* rnd, uint64_t rnd_len,
                       uint8_t* sn, uint64_t* sn_len) const {
        return tamok_scheme_sign_final(scheme, st, sk, sk_len, rnd, rnd_len, sn, sn_len);
    }
    int32_t verify_final(::sig_stream* st, const uint8_t* pk, uint64_t pk_len, const uint8_t* sn,
                         uint64_t sn_len) const {
        return tamok_scheme_verify_final(scheme, st, pk, pk_len, sn, sn_len);
    }
};

SetOps ops_at(uint64_t index) {
    const tamok_scheme* s = tamok_scheme_at(index);
    return SetOps{s, tamok_scheme_name(s)[0], static_cast<std::size_t>(tamok_scheme_pk_bytes(s)),
                  static_cast<std::size_t>(tamok_scheme_sk_bytes(s)),
                  static_cast<std::size_t>(tamok_scheme_sig_bytes(s))};
}

// In the table's order, which is that of tamok::Set (a, b, c).
const SetOps kSets[] = {ops_at(0), ops_at(1), ops_at(2)};

[[noreturn]] void value_error(const std::string& what) { throw py::value_error(what); }

// "A", "B" or "C" (lower case accepted, as by the tool's -S). The name is
// echoed in the refusal only when it is short: a long string in its place is
// more likely something else (key bytes as hex) than a misspelt set.
const SetOps& set_of(const py::handle& name) {
    if (!PyUnicode_Check(name.ptr())) {
        throw py::type_error(std::string("set: expected 'A', 'B' or 'C', not an object of type ") +
                             Py_TYPE(name.ptr())->tp_name);
    }
    Py_ssize_t len = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(name.ptr(), &len);
    if (utf8 == nullptr) {  // a lone surrogate: no text, so no set
        PyErr_Clear();
        value_error("unknown parameter set (a str that is not valid text): expected 'A', 'B' or 'C'");
    }
    const std::string_view s(utf8, static_cast<std::size_t>(len));
    const auto set = tamok::parse_set(s);
    if (!set) {
        if (PyUnicode_GetLength(name.ptr()) > 4)
            value_error("unknown parameter set (a str of " + std::to_string(PyUnicode_GetLength(name.ptr())) +
                        " characters): expected 'A', 'B' or 'C'");
        value_error("unknown parameter set '" + std::string(s) + "': expected 'A', 'B' or 'C'");
    }
    return kSets[static_cast<int>(*set)];
}

std::string set_str(const SetOps& ops) { return std::string(1, ops.name); }

// A read-only, C-contiguous view of a buffer, held for as long as this lives.
// Destroyed with the GIL held (it is declared before any gil_scoped_release).
class View {
public:
    // where: what precedes `what` in a refusal ("items[3]: " in a batch).
    View(const py::handle& obj, const char* what, const char* where = "") {
        if (!PyObject_CheckBuffer(obj.ptr())) {
            throw py::type_error(std::string(where) + what +
                                 ": expected a bytes-like object (bytes, bytearray, memoryview, array), not " +
                                 Py_TYPE(obj.ptr())->tp_name);
        }
        if (PyObject_GetBuffer(obj.ptr(), &view_, PyBUF_RECORDS_RO) != 0) throw py::error_already_set();
        if (!PyBuffer_IsContiguous(&view_, 'C')) {
            PyBuffer_Release(&view_);
            throw py::value_error(std::string(where) + what + ": expected a C-contiguous buffer");
        }
    }
    // Movable, so that a batch holds its views in a vector; a moved-from
    // view holds nothing (PyBuffer_Release ignores a view without an object).
    View(View&& other) noexcept : view_(other.view_) { other.view_ = Py_buffer{}; }
    View(const View&) = delete;
    View& operator=(const View&) = delete;
    View& operator=(View&&) = delete;
    ~View() { PyBuffer_Release(&view_); }

    tamok::bytes_view bytes() const noexcept { return {data(), size()}; }
    const uint8_t* data() const noexcept {
        // A zero-length view may carry a null pointer; the library takes none
        // except for an empty message, so hand it a valid address.
        static const uint8_t kNone = 0;
        return view_.len == 0 ? &kNone : static_cast<const uint8_t*>(view_.buf);
    }
    std::size_t size() const noexcept { return static_cast<std::size_t>(view_.len); }

    // Refuses a view whose length is not n: "<what>[ of set X] must be n
    // bytes". The message is built only then, so the check costs a compare on
    // the path of every call.
    const View& expect(std::size_t n, const char* what, const SetOps* set = nullptr,
                       const char* where = "") const {
        if (size() != n) {
            std::string m = std::string(where) + what;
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

// ---- Calls -------------------------------------------------------------------

// An entry's parameters, read from the head of its docstring:
// "sign(self, data, rnd=None)\n--\n\n..." (self for a method, "=..." for a
// default, a bare * before keyword-only parameters, / ignored). CPython turns
// the same head into the entry's __text_signature__.
struct Signature {
    std::string name;
    std::vector<std::string> params;  // "self" first for a method
    std::size_t required = 0;         // the leading parameters without a default
    std::size_t positional = 0;       // the parameters before a bare *
};

Signature parse_signature(const char* doc) {
    const std::string_view d(doc);
    const auto open = d.find('('), close = d.find(")\n--\n\n");
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        throw std::logic_error("tamok_sign: a docstring without a signature");
    Signature sig;
    sig.name = std::string(d.substr(0, open));
    bool keyword_only = false, defaults = false;
    std::string_view rest = d.substr(open + 1, close - open - 1);
    while (!rest.empty()) {
        const auto comma = rest.find(", ");
        std::string_view p = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
        if (p == "/") continue;
        if (p == "*") {
            keyword_only = true;
            continue;
        }
        if (p.front() == '$') p.remove_prefix(1);
        const auto eq = p.find('=');
        defaults = defaults || eq != std::string_view::npos;
        sig.params.emplace_back(p.substr(0, eq));
        if (!defaults) ++sig.required;
        if (!keyword_only) ++sig.positional;
    }
    return sig;
}

constexpr std::size_t kMaxParams = 4;

// The arguments of one call, matched to the entry's parameters as CPython
// matches them for a function written in Python. Refusals are TypeErrors in
// CPython's words, naming counts and parameters: "from_bytes() takes 2
// positional arguments but 1 was given". A keyword is echoed only when it
// looks like a name (code, not data).
class Call {
public:
    Call(const Signature& sig, const py::args& args, const py::kwargs& kwargs) : sig_(sig) {
        const std::size_t n = args.size();
        const bool any_keyword = kwargs && !kwargs.empty();
        if (n > sig.positional || (!any_keyword && n < sig.required)) refuse_count(n);
        for (std::size_t i = 0; i < n; ++i) given_[i] = args[i];
        if (any_keyword) {
            for (auto [key, value] : kwargs) {
                const std::size_t i = index_of(key);
                if (i < n || given_[i]) fail("got multiple values for argument '" + sig.params[i] + "'");
                given_[i] = value;
            }
        }
        for (std::size_t i = 0; i < sig.required; ++i)
            if (!given_[i]) fail("missing required argument '" + sig.params[i] + "'");
    }

    // The argument of parameter i, or a null handle when it was left out.
    py::handle operator[](std::size_t i) const noexcept { return given_[i]; }
    // The argument, or None when left out.
    py::handle or_none(std::size_t i) const noexcept { return given_[i] ? given_[i] : py::handle(Py_None); }
    const std::string& name() const noexcept { return sig_.name; }

    // Parameter 0 as the instance of T a method is called on.
    template <class T>
    T& self(const char* type_name) const {
        if (!py::isinstance<T>(given_[0])) {
            throw py::type_error(sig_.name + "() is a method of tamok_sign." + type_name + ", called on an object of type " +
                                 Py_TYPE(given_[0].ptr())->tp_name);
        }
        return given_[0].cast<T&>();
    }

private:
    [[noreturn]] void fail(const std::string& what) const { throw py::type_error(sig_.name + "() " + what); }

    [[noreturn]] void refuse_count(std::size_t n) const {
        const std::size_t lo = sig_.required, hi = sig_.positional;
        std::string m = "takes ";
        m += lo == hi ? std::to_string(hi) : "from " + std::to_string(lo) + " to " + std::to_string(hi);
        m += lo == hi && hi == 1 ? " positional argument" : " positional arguments";
        m += " but " + std::to_string(n) + (n == 1 ? " was given" : " were given");
        fail(m);
    }

    std::size_t index_of(const py::handle& key) const {
        Py_ssize_t len = 0;
        const char* k = PyUnicode_Check(key.ptr()) ? PyUnicode_AsUTF8AndSize(key.ptr(), &len) : nullptr;
        if (k == nullptr) PyErr_Clear();
        const std::string_view name(k == nullptr ? "" : k, static_cast<std::size_t>(len));
        for (std::size_t i = 0; i < sig_.params.size(); ++i)
            if (sig_.params[i] == name && sig_.params[i] != "self") return i;
        const bool echo = len > 0 && len <= 40 && PyUnicode_IsIdentifier(key.ptr()) == 1;
        fail(echo ? "got an unexpected keyword argument '" + std::string(name) + "'"
                  : std::string("got an unexpected keyword argument"));
    }

    const Signature& sig_;
    std::array<py::handle, kMaxParams> given_{};
};

enum class Kind { function, method, static_method, property };

// Binds body(const Call&) -> py::object as `scope`'s attribute named by the
// signature at the head of doc, or by attr when given (pybind11 takes an
// entry named __setstate__ for a constructor of its own kind).
template <class Body>
void define(py::handle scope, Kind kind, const char* doc, Body body, const char* attr = nullptr) {
    auto sig = std::make_shared<const Signature>(parse_signature(doc));
    if (sig->params.size() > kMaxParams) throw std::logic_error("tamok_sign: too many parameters");
    auto entry = [sig, body](const py::args& args, const py::kwargs& kwargs) -> py::object {
        return body(Call(*sig, args, kwargs));
    };
    const char* name = sig->name.c_str();
    const py::object sibling = py::getattr(scope, name, py::none());
    py::object fn = kind == Kind::method
                        ? py::cpp_function(entry, py::name(name), py::is_method(scope), py::sibling(sibling), py::doc(doc))
                        : py::cpp_function(entry, py::name(name), py::scope(scope), py::sibling(sibling), py::doc(doc));
    if (kind == Kind::static_method) fn = py::staticmethod(fn);
    if (kind == Kind::property) fn = py::module_::import("builtins").attr("property")(fn);
    py::setattr(scope, attr != nullptr ? attr : name, fn);
}

// threads=None or a positive int, as the C++ layer takes it.
std::optional<unsigned> thread_count(const py::handle& threads) {
    if (threads.is_none()) return std::nullopt;
    if (!PyLong_Check(threads.ptr()) || PyBool_Check(threads.ptr()))
        throw py::type_error(std::string("threads: expected None or an int, not ") + Py_TYPE(threads.ptr())->tp_name);
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(threads.ptr(), &overflow);
    if (overflow < 0 || (overflow == 0 && n < 1)) value_error("threads must be at least 1");
    // More threads than items are never started; any count past that is alike.
    return overflow > 0 || n > 65536 ? 65536u : static_cast<unsigned>(n);
}

// The items of an iterable, held (and so kept alive) until the call returns.
std::vector<py::object> items_of(const py::handle& iterable, const char* what) {
    if (PyUnicode_Check(iterable.ptr()) || PyObject_CheckBuffer(iterable.ptr()))
        throw py::type_error(std::string(what) + ": expected an iterable of items, not " +
                             Py_TYPE(iterable.ptr())->tp_name);
    std::vector<py::object> out;
    const auto it = py::reinterpret_steal<py::object>(PyObject_GetIter(iterable.ptr()));
    if (!it) {
        PyErr_Clear();
        throw py::type_error(std::string(what) + ": expected an iterable, not " + Py_TYPE(iterable.ptr())->tp_name);
    }
    while (PyObject* item = PyIter_Next(it.ptr())) out.push_back(py::reinterpret_steal<py::object>(item));
    if (PyErr_Occurred()) throw py::error_already_set();
    return out;
}

// "items[3]: ", the head of a refusal of a batch's item.
std::string at(const char* what, std::size_t i) {
    std::string s = what;
    s += '[';
    s += std::to_string(i);
    s += "]: ";
    return s;
}

// ---- PublicKey ---------------------------------------------------------------

// A prepared public key as the C++ batch sees it: verify() below is what
// tamok::verify_batch calls, on any of its threads (the prepared key is
// immutable).
struct PreparedKeyRef {
    const SetOps* ops;
    const void* prepared;
};

bool verify(const PreparedKeyRef& k, tamok::bytes_view msg, tamok::bytes_view sig) noexcept {
    return sig.size() == k.ops->sig_bytes &&
           k.ops->verify_prepared(k.prepared, sig.data(), sig.size(), msg.data(), msg.size()) == 0;
}

// One batch: its views, held while the native threads read them.
struct VerifyBatch {
    std::vector<View> views;  // sig, data of item 0, then of item 1, ...
    std::vector<PreparedKeyRef> keys;
    std::vector<tamok::BatchItem<PreparedKeyRef>> items;  // made by run(), once keys no longer grow

    void add(const PreparedKeyRef& key, const py::handle& sig, const py::handle& data, const std::string& sig_at,
             const std::string& data_at) {
        views.emplace_back(sig, "sig", sig_at.c_str());
        views.back().expect(key.ops->sig_bytes, "a signature", key.ops, sig_at.c_str());
        views.emplace_back(data, "data", data_at.c_str());
        keys.push_back(key);
    }
    // Runs the batch without the GIL: the GIL changes hands once per batch.
    py::list run(std::optional<unsigned> threads) {
        items.reserve(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i)
            items.push_back({&keys[i], views[2 * i + 1].bytes(), views[2 * i].bytes()});
        const std::unique_ptr<bool[]> ok(new bool[items.size()]());
        {
            py::gil_scoped_release nogil;
            tamok::verify_batch(std::span<const tamok::BatchItem<PreparedKeyRef>>(items),
                                std::span<bool>(ok.get(), items.size()), threads);
        }
        py::list out(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) out[i] = py::bool_(ok[i]);
        return out;
    }
};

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
    PreparedKeyRef prepared() const noexcept { return {ops_, prepared_}; }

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

    py::list verify_many(const py::handle& sigs, const py::handle& datas, const py::handle& threads) const {
        const auto t = thread_count(threads);
        const auto s = items_of(sigs, "sigs"), d = items_of(datas, "datas");
        if (s.size() != d.size()) {
            value_error("sigs and datas differ in length: " + std::to_string(s.size()) + " and " +
                        std::to_string(d.size()));
        }
        VerifyBatch batch;
        batch.views.reserve(2 * s.size());
        for (std::size_t i = 0; i < s.size(); ++i) batch.add(prepared(), s[i], d[i], at("sigs", i), at("datas", i));
        return batch.run(t);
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

py::list verify_batch(const py::handle& items, const py::handle& threads) {
    const auto t = thread_count(threads);
    const auto all = items_of(items, "items");
    VerifyBatch batch;
    batch.views.reserve(2 * all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string where = at("items", i);
        const py::handle item = all[i];
        if (!PyTuple_Check(item.ptr()) || PyTuple_GET_SIZE(item.ptr()) != 3) {
            throw py::type_error(where + "expected a tuple (PublicKey, sig, data), not " +
                                 (PyTuple_Check(item.ptr()) ? "a tuple of " + std::to_string(PyTuple_GET_SIZE(item.ptr())) +
                                                                  " items"
                                                            : std::string("an object of type ") + Py_TYPE(item.ptr())->tp_name));
        }
        const py::handle key = PyTuple_GET_ITEM(item.ptr(), 0);
        if (!py::isinstance<PublicKey>(key))
            throw py::type_error(where + "expected a PublicKey first, not an object of type " + Py_TYPE(key.ptr())->tp_name);
        batch.add(key.cast<const PublicKey&>().prepared(), PyTuple_GET_ITEM(item.ptr(), 1),
                  PyTuple_GET_ITEM(item.ptr(), 2), where, where);
    }
    return batch.run(t);
}

// ---- Streams -----------------------------------------------------------------

// A stream's state with its lock. update() of a large chunk runs without the
// GIL, so two threads sharing a Signer could otherwise hash into it at once.
// Nobody waits for the lock while holding the GIL: a thread that finds it
// taken lets go of the GIL first, so a small update never stalls the
// interpreter behind another thread's large one. Lock order: the mutex may
// be held while the GIL is taken back, never the reverse wait.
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
    // release_gil: f runs without the GIL (long work).
    template <class F>
    std::optional<int32_t> run(F&& f, bool release_gil, bool finish) {
        std::optional<int32_t> rc;
        auto body = [&] {
            if (done_) return;
            rc = f(&st_);
            if (finish) done_ = true;
        };
        if (release_gil) {
            py::gil_scoped_release nogil;
            std::lock_guard<std::mutex> lock(mu_);
            body();
            return rc;
        }
        std::unique_lock<std::mutex> lock(mu_, std::try_to_lock);
        if (!lock.owns_lock()) {
            py::gil_scoped_release nogil;
            lock.lock();
        }
        body();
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
    // sk: the key bytes; pk: its public key when known, or null.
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

    static std::unique_ptr<SecretKey> from_seed_bytes(const SetOps& ops, const uint8_t* seed) {
        auto sk = secret_bytes(ops.sk_bytes);
        std::vector<uint8_t> pk(ops.pk_bytes);
        uint64_t pk_len = 0, sk_len = 0;
        int32_t rc;
        {
            py::gil_scoped_release nogil;
            rc = ops.keygen_from_seed(seed, kSeedBytes, pk.data(), &pk_len, sk.get(), &sk_len);
        }
        if (rc != 0 || pk_len != ops.pk_bytes || sk_len != ops.sk_bytes)
            throw std::runtime_error("key generation failed");
        auto key = std::make_unique<SecretKey>(ops, sk.get(), pk.data());
        key->seed_ = secret_bytes(kSeedBytes);
        std::memcpy(key->seed_.get(), seed, kSeedBytes);
        return key;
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

    // checked: recompute the public key (sig_public_key_from_secret), which
    // refuses bytes whose parts do not belong together.
    static std::unique_ptr<SecretKey> from_bytes(const py::handle& set, const py::handle& data, bool checked) {
        const SetOps& ops = set_of(set);
        View v(data, "data");
        v.expect(ops.sk_bytes, "a secret key", &ops);
        if (!checked) return std::make_unique<SecretKey>(ops, v.data(), nullptr);
        std::vector<uint8_t> pk(ops.pk_bytes);
        uint64_t pk_len = 0;
        int32_t rc;
        {
            py::gil_scoped_release nogil;
            rc = ops.public_key_from_secret(v.data(), ops.sk_bytes, pk.data(), &pk_len);
        }
        if (rc != 0 || pk_len != ops.pk_bytes) value_error("not a genuine secret key of set " + set_str(ops));
        return std::make_unique<SecretKey>(ops, v.data(), pk.data());
    }

    const SetOps& ops() const noexcept { return *ops_; }
    const uint8_t* data() const noexcept { return bytes_.get(); }
    // The seed, or null for a key made from its expanded bytes.
    const uint8_t* seed_data() const noexcept { return seed_.get(); }
    // The 64 seed bytes of a key made from a seed (what the tool's key files
    // hold), or None for a key made from its expanded bytes.
    py::object seed() const {
        if (!seed_) return py::none();
        py::bytes out(reinterpret_cast<const char*>(seed_.get()), kSeedBytes);
        tamok::clear_vector_registers();
        return out;
    }
    // The copy's last bytes stay in the vector registers (memcpy); they are
    // cleared, as the library's own entries clear them on return.
    py::bytes to_bytes() const {
        py::bytes out(reinterpret_cast<const char*>(bytes_.get()), ops_->sk_bytes);
        tamok::clear_vector_registers();
        return out;
    }

    // The public key, made once: from key generation or the check at load,
    // or recomputed from the key bytes (sig_public_key_from_secret, which
    // also proves them genuine) for a key loaded unchecked.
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

    // Each item with 64 fresh bytes of getrandom, drawn on the thread that signs it.
    py::list sign_many(const py::handle& datas, const py::handle& threads) const {
        const auto t = thread_count(threads);
        const auto all = items_of(datas, "datas");
        std::vector<View> views;
        views.reserve(all.size());
        for (std::size_t i = 0; i < all.size(); ++i) views.emplace_back(all[i], "data", at("datas", i).c_str());
        py::list out(all.size());
        std::vector<uint8_t*> sigs(all.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            py::bytes sig = fresh_bytes(ops_->sig_bytes);
            sigs[i] = bytes_data(sig);
            out[i] = std::move(sig);
        }
        std::atomic<bool> refused{false};
        {
            py::gil_scoped_release nogil;
            tamok::detail::for_each_index(all.size(), t, [&](std::size_t i) {
                tamok::detail::SecretBuffer<kRndBytes> rnd;
                tamok::detail::os_random(rnd.bytes.data(), rnd.bytes.size());
                uint64_t len = 0;
                if (ops_->sign_prepared(prepared_, views[i].data(), views[i].size(), rnd.bytes.data(), kRndBytes,
                                        sigs[i], &len) != 0 ||
                    len != ops_->sig_bytes)
                    refused.store(true, std::memory_order_relaxed);
            });
        }
        if (refused.load()) signing_refused();
        return out;
    }

    [[noreturn]] void signing_refused() const {
        value_error("the secret key of set " + set_str(*ops_) +
                    " gave no signature (every attempt was rejected): it is not a genuine key");
    }

private:
    const SetOps* ops_;
    SecretBytes bytes_;
    SecretBytes seed_{nullptr, Wiped{kSeedBytes}};  // empty unless made from a seed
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

[[noreturn]] void refuse_copy() {
    throw py::type_error(
        "a SecretKey cannot be pickled or copied: use to_bytes() explicitly and store the bytes as a secret");
}

// A flag argument: True or False only (an int or a buffer in its place is a slip).
bool flag(const py::handle& h, const char* what) {
    if (!h) return false;
    if (!PyBool_Check(h.ptr()))
        throw py::type_error(std::string(what) + ": expected True or False, not an object of type " + Py_TYPE(h.ptr())->tp_name);
    return h.ptr() == Py_True;
}

// ---- Standard key files (SubjectPublicKeyInfo, PKCS#8) ------------------------

// The encoding= argument: PEM (the default) or DER.
bool pem_wanted(const py::handle& encoding) {
    if (!encoding) return true;
    if (PyUnicode_Check(encoding.ptr())) {
        const std::string e = encoding.cast<std::string>();
        if (e == "PEM" || e == "DER") return e == "PEM";
    }
    value_error("encoding must be 'PEM' or 'DER'");
}

// Encrypted PKCS#8 is PBES2 (PBKDF2 or scrypt, AES-CBC), ciphers the module
// does not carry: a password is refused whatever it is (ValueError, as for
// every refused argument; the password is never shown).
void refuse_password(const py::handle& password) {
    if (password && !password.is_none()) {
        value_error("encrypted PKCS#8 (PBES2 with AES-CBC) is not available in tamok_sign, which does not link "
                    "OpenSSL: use password=None, and encrypt or decrypt with openssl pkcs8");
    }
}

// A string holding secret text, wiped when it goes (its capacity reserved
// up front, so no reallocation leaves a copy).
struct WipedText {
    std::string s;
    explicit WipedText(std::size_t capacity) { s.reserve(capacity); }
    ~WipedText() { tamok::detail::wipe(s.data(), s.size()); }
    WipedText(const WipedText&) = delete;
    WipedText& operator=(const WipedText&) = delete;
};

// The DER of der, or its PEM, as bytes.
py::bytes encoded(const std::string& der, bool pem, tamok::keyform::Label label) {
    const std::span<const uint8_t> bytes{reinterpret_cast<const uint8_t*>(der.data()), der.size()};
    if (!pem) return py::bytes(der);
    WipedText text(tamok::keyform::pem_length(der.size(), label));
    tamok::keyform::pem_append(label, bytes, text.s);
    py::bytes out(text.s);
    tamok::clear_vector_registers();
    return out;
}

// The DER in data: data itself, or the PEM block it holds (of the label
// want) decoded into der. what names the structure in errors.
std::span<const uint8_t> der_of(const View& data, tamok::keyform::Label want, SecretBytes& der, std::size_t cap,
                                const char* what) {
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    tamok::keyform::Label label{};
    if (!tamok::keyform::is_pem(text, &label)) return data.bytes();
    if (label == tamok::keyform::Label::encrypted_private_key && want == tamok::keyform::Label::private_key) {
        value_error(std::string("not a readable ") + what +
                    ": an encrypted PKCS#8 key (ENCRYPTED PRIVATE KEY), which tamok_sign cannot decrypt");
    }
    if (label != want) {
        value_error(std::string("not a ") + what + ": a PEM block of " + std::string(tamok::keyform::label_text(label)));
    }
    der = secret_bytes(cap);
    const tamok::keyform::PemResult r = tamok::keyform::pem_read(text, {der.get(), cap});
    if (!r.error.empty()) value_error(std::string("not a ") + what + ": " + r.error);
    return {der.get(), r.length};
}

constexpr std::size_t kMaxDerBytes = 16 * 1024;  // any set's SubjectPublicKeyInfo with room to spare

}  // namespace

PYBIND11_MODULE(_native, m) {
    // The signature at the head of each docstring is the entry's own (see Call).
    py::options options;
    options.disable_function_signatures();

    m.doc() = "TAMOK-SIGN signatures: the compiled module of the tamok_sign package.";
    m.attr("__version__") = tamok_sign_version();
    m.attr("SETS") = py::make_tuple("A", "B", "C");

    g_invalid_signature =
        PyErr_NewExceptionWithDoc("tamok_sign.InvalidSignature",
                                  "The signature does not verify for this key and message.", PyExc_Exception, nullptr);
    if (g_invalid_signature == nullptr) throw py::error_already_set();
    m.attr("InvalidSignature") = py::reinterpret_borrow<py::object>(g_invalid_signature);

    using K = Kind;
    define(m, K::function,
           "sizes(set)\n--\n\n"
           "(public key, secret key, signature) lengths in bytes of set `set`.",
           [](const Call& a) {
               const SetOps& ops = set_of(a[0]);
               return py::make_tuple(ops.pk_bytes, ops.sk_bytes, ops.sig_bytes);
           });
    define(m, K::function,
           "verify_batch(items, threads=None)\n--\n\n"
           "Verifies many signatures at once: `items` is an iterable of (PublicKey, sig, data)\n"
           "tuples, and the result a list of bools, True where sig is a valid signature of data.\n\n"
           "The work runs on `threads` native threads (None: os.cpu_count(), never more than\n"
           "there are items; 1: the caller's thread alone) and the GIL is released once for the\n"
           "whole batch. Every buffer is held until the call returns. An item that is not a\n"
           "tuple of a PublicKey and two buffers, or a signature of the wrong length, raises\n"
           "(TypeError, ValueError, naming the item's index) before any work is done.",
           [](const Call& a) -> py::object { return verify_batch(a[0], a.or_none(1)); });

    // ---- PublicKey
    py::class_<PublicKey> pk(m, "PublicKey", py::is_final(),
                             "A public key, prepared once for many verifications. Immutable.");
    define(pk, K::static_method,
           "from_bytes(set, data)\n--\n\n"
           "The public key of set `set` held in `data` (the library's public key bytes, any buffer).",
           [](const Call& a) -> py::object { return py::cast(PublicKey::from_bytes(a[0], a[1])); });
    define(pk, K::method, "to_bytes(self)\n--\n\nThe library's public key bytes.",
           [](const Call& a) -> py::object { return a.self<PublicKey>("PublicKey").bytes(); });
    define(pk, K::property, "set(self)\n--\n\nThe key's parameter set: 'A', 'B' or 'C'.",
           [](const Call& a) -> py::object { return py::str(set_str(a.self<PublicKey>("PublicKey").ops())); });
    define(pk, K::property,
           "key_id(self)\n--\n\n16 upper-case hex digits: the first 8 bytes of XOF(public key), as the tool shows them.",
           [](const Call& a) -> py::object { return py::str(a.self<PublicKey>("PublicKey").key_id()); });
    define(pk, K::method,
           "verify(self, sig, data)\n--\n\n"
           "None if `sig` is a valid signature of `data`; raises InvalidSignature otherwise.",
           [](const Call& a) {
               a.self<PublicKey>("PublicKey").verify(a[1], a[2]);
               return py::none();
           });
    define(pk, K::method,
           "verify_many(self, sigs, datas, threads=None)\n--\n\n"
           "verify_batch() of (self, sig, data) for the pairs of `sigs` and `datas` (of equal\n"
           "lengths): a list of bools.",
           [](const Call& a) -> py::object {
               return a.self<PublicKey>("PublicKey").verify_many(a[1], a[2], a.or_none(3));
           });
    define(pk, K::method, "verifier(self, sig)\n--\n\nA Verifier of `sig` over a message given in pieces.",
           [](const Call& a) -> py::object {
               const PublicKey& k = a.self<PublicKey>("PublicKey");
               return py::cast(std::make_unique<Verifier>(py::reinterpret_borrow<py::object>(a[0]), k, a[1]));
           });
    define(pk, K::static_method,
           "from_spki(data)\n--\n\n"
           "The public key in a SubjectPublicKeyInfo: DER, or PEM (-----BEGIN PUBLIC KEY-----), as\n"
           "`openssl pkey -pubout` and the OpenSSL provider tamok write it (docs/openssl.md). The\n"
           "set comes from the OID. Anything else (another algorithm, wrong lengths, parameters,\n"
           "data after the structure) raises ValueError.",
           [](const Call& a) -> py::object {
               View v(a[0], "data");
               SecretBytes der{nullptr, Wiped{0}};
               const auto bytes =
                   der_of(v, tamok::keyform::Label::public_key, der, kMaxDerBytes, "SubjectPublicKeyInfo");
               const tamok::keyform::Parsed p = tamok::keyform::spki_read(bytes);
               if (!p.ok()) value_error("not a TAMOK-SIGN SubjectPublicKeyInfo: " + p.error);
               const py::bytes key(reinterpret_cast<const char*>(p.key.data()), p.key.size());
               return py::cast(PublicKey::from_bytes(py::str(std::string(1, p.set)), key));
           });
    define(pk, K::method,
           "to_spki(self, *, encoding='PEM')\n--\n\n"
           "The key as a SubjectPublicKeyInfo, in PEM (-----BEGIN PUBLIC KEY-----, the default)\n"
           "or, with encoding='DER', in DER: bytes that OpenSSL reads with the provider tamok.",
           [](const Call& a) -> py::object {
               const PublicKey& k = a.self<PublicKey>("PublicKey");
               const bool pem = pem_wanted(a[1]);
               const char set = set_str(k.ops())[0];
               std::string der;
               der.reserve(tamok::keyform::spki_der_length(set));
               tamok::keyform::spki_der_append(set, {k.data(), k.ops().pk_bytes}, der);
               return encoded(der, pem, tamok::keyform::Label::public_key);
           });
    define(pk, K::method, "__eq__(self, other, /)\n--\n\nEqual keys: the same set and bytes.",
           [](const Call& a) -> py::object {
               const PublicKey& k = a.self<PublicKey>("PublicKey");
               if (!py::isinstance<PublicKey>(a[1])) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
               return py::bool_(k.equals(a[1].cast<const PublicKey&>()));
           });
    define(pk, K::method, "__hash__(self, /)\n--\n\nThe hash of the key's bytes.",
           [](const Call& a) -> py::object { return py::int_(py::hash(a.self<PublicKey>("PublicKey").bytes())); });
    define(pk, K::method, "__repr__(self, /)\n--\n\n<tamok_sign.PublicKey set=B key_id=...>",
           [](const Call& a) -> py::object {
               PublicKey& k = a.self<PublicKey>("PublicKey");
               return py::str("<tamok_sign.PublicKey set=" + set_str(k.ops()) + " key_id=" + k.key_id() + ">");
           });
    define(pk, K::method, "__copy__(self, /)\n--\n\nThe key itself (it is immutable).", [](const Call& a) {
        a.self<PublicKey>("PublicKey");
        return py::reinterpret_borrow<py::object>(a[0]);
    });
    define(pk, K::method, "__deepcopy__(self, memo, /)\n--\n\nThe key itself (it is immutable).",
           [](const Call& a) {
               a.self<PublicKey>("PublicKey");
               return py::reinterpret_borrow<py::object>(a[0]);
           });
    // Pickles as (set, bytes), through pybind11's __getstate__ / __setstate__ as
    // before, so that pickles of earlier versions load. Both are bound again
    // as entries of their own: pybind11's would print their arguments on a
    // wrong call. __setstate__ passes a checked state on to pybind11's, which
    // builds the object in place (as a constructor does).
    pk.def(py::pickle([](const PublicKey& k) { return py::make_tuple(set_str(k.ops()), k.bytes()); },
                      [](const py::tuple& t) { return PublicKey::from_bytes(t[0], t[1]); }));
    const py::object build_from_state = pk.attr("__setstate__");
    py::delattr(pk, "__setstate__");
    py::delattr(pk, "__getstate__");
    define(pk, K::method, "__getstate__(self, /)\n--\n\nThe pickled state: (set, bytes).", [](const Call& a) -> py::object {
        const PublicKey& k = a.self<PublicKey>("PublicKey");
        return py::make_tuple(set_str(k.ops()), k.bytes());
    });
    define(pk, K::method, "setstate(self, state, /)\n--\n\nUnpickles a (set, bytes) state.",
           [build_from_state](const Call& a) -> py::object {
               const py::handle state = a[1];
               if (!PyTuple_Check(state.ptr()) || PyTuple_GET_SIZE(state.ptr()) != 2)
                   value_error("a pickled PublicKey is (set, bytes)");
               if (!PyObject_TypeCheck(a[0].ptr(), reinterpret_cast<PyTypeObject*>(
                                                        py::type::of<PublicKey>().ptr()))) {
                   throw py::type_error(std::string("setstate() is a method of tamok_sign.PublicKey, called on an "
                                                    "object of type ") + Py_TYPE(a[0].ptr())->tp_name);
               }
               return build_from_state(a[0], state);
           },
           "__setstate__");

    // ---- SecretKey
    py::class_<SecretKey> sk(m, "SecretKey", py::is_final(),
                             "A secret key, prepared once for many signatures. Wiped from memory when collected.");
    define(sk, K::static_method,
           "generate(set)\n--\n\n"
           "A new key pair of set `set` from 64 bytes of operating-system randomness (getrandom).",
           [](const Call& a) -> py::object { return py::cast(SecretKey::generate(a[0])); });
    define(sk, K::static_method,
           "from_seed(set, seed)\n--\n\nThe key pair of set `set` made from 64 seed bytes (sig_keygen_from_seed).",
           [](const Call& a) -> py::object { return py::cast(SecretKey::from_seed(a[0], a[1])); });
    define(sk, K::static_method,
           "from_bytes(set, data, *, unsafe_skip_check=False)\n--\n\n"
           "The secret key of set `set` held in `data` (the library's secret key bytes, any buffer).\n\n"
           "The key is checked as public_key() checks it: its public key is recomputed from it\n"
           "(sig_public_key_from_secret), and bytes whose parts do not belong together (one\n"
           "changed bit, all zero) raise ValueError('not a genuine secret key of set X'). The\n"
           "check costs about half a signature: it adds 12 us (set A), 20 us (set B) and 50 us\n"
           "(set C) to the load on an x86-64 core with AVX2, and public_key() is free afterwards.\n"
           "unsafe_skip_check=True leaves it out: a damaged key then gives signatures that do\n"
           "not verify, with no error.",
           [](const Call& a) -> py::object {
               return py::cast(SecretKey::from_bytes(a[0], a[1], !flag(a[2], "unsafe_skip_check")));
           });
    define(sk, K::static_method,
           "from_pkcs8(data, password=None)\n--\n\n"
           "The key pair in a PKCS#8 PrivateKeyInfo: DER, or PEM (-----BEGIN PRIVATE KEY-----), as\n"
           "`openssl genpkey` with the provider tamok and `tamok-sign export --pkcs8` write it. It\n"
           "holds the key's 64-byte seed (docs/openssl.md); a version 1 key's own public key must\n"
           "be the seed's. Anything else raises ValueError, naming the fault and never a byte.\n\n"
           "Encrypted PKCS#8 (PBES2: PBKDF2 or scrypt, AES-CBC) needs ciphers tamok_sign does not\n"
           "carry (it links no OpenSSL): a password other than None raises ValueError, as does an\n"
           "ENCRYPTED PRIVATE KEY; decrypt it with `openssl pkcs8` first.",
           [](const Call& a) -> py::object {
               refuse_password(a[1]);
               View v(a[0], "data");
               SecretBytes der{nullptr, Wiped{0}};
               const auto bytes =
                   der_of(v, tamok::keyform::Label::private_key, der, kMaxDerBytes, "PKCS#8 TAMOK-SIGN key");
               const tamok::keyform::Parsed p = tamok::keyform::pkcs8_read(bytes);
               if (!p.ok()) value_error("not a PKCS#8 TAMOK-SIGN key: " + p.error);
               auto key = SecretKey::from_seed_bytes(set_of(py::str(std::string(1, p.set))), p.key.data());
               if (!p.public_key.empty()) {
                   const py::object pub = key->public_key();
                   const py::bytes own = pub.cast<const PublicKey&>().bytes();
                   const py::bytes included(reinterpret_cast<const char*>(p.public_key.data()), p.public_key.size());
                   if (!own.equal(included))
                       value_error("not a PKCS#8 TAMOK-SIGN key: its public key is not the one its seed gives");
               }
               return py::cast(std::move(key));
           });
    define(sk, K::method,
           "to_pkcs8(self, password=None, *, encoding='PEM')\n--\n\n"
           "The key as a PKCS#8 PrivateKeyInfo holding its seed, in PEM (-----BEGIN PRIVATE\n"
           "KEY-----, the default) or, with encoding='DER', in DER: store the bytes as a secret.\n"
           "A key made from its expanded bytes has no seed and raises ValueError. A password\n"
           "other than None raises ValueError (see from_pkcs8): encrypt the result with\n"
           "`openssl pkcs8 -topk8`.",
           [](const Call& a) -> py::object {
               const SecretKey& k = a.self<SecretKey>("SecretKey");
               refuse_password(a[1]);
               const bool pem = pem_wanted(a[2]);
               if (k.seed_data() == nullptr)
                   value_error("a key made from its expanded bytes has no seed, and PKCS#8 holds the seed");
               const char set = set_str(k.ops())[0];
               WipedText der(tamok::keyform::pkcs8_der_length(set));
               tamok::keyform::pkcs8_der_append(set, {k.seed_data(), kSeedBytes}, der.s);
               return encoded(der.s, pem, tamok::keyform::Label::private_key);
           });
    define(sk, K::method,
           "public_key(self)\n--\n\n"
           "The PublicKey of this key; ValueError for a key whose parts do not belong together.",
           [](const Call& a) { return a.self<SecretKey>("SecretKey").public_key(); });
    define(sk, K::method, "to_bytes(self)\n--\n\nThe library's secret key bytes: store them as a secret.",
           [](const Call& a) -> py::object { return a.self<SecretKey>("SecretKey").to_bytes(); });
    define(sk, K::method,
           "_seed(self)\n--\n\n"
           "The 64 seed bytes the key was made from, or None for a key loaded from its expanded\n"
           "bytes (what save() writes into a key file).",
           [](const Call& a) { return a.self<SecretKey>("SecretKey").seed(); });
    define(sk, K::property, "set(self)\n--\n\nThe key's parameter set: 'A', 'B' or 'C'.",
           [](const Call& a) -> py::object { return py::str(set_str(a.self<SecretKey>("SecretKey").ops())); });
    define(sk, K::method,
           "sign(self, data, rnd=None)\n--\n\n"
           "The signature of `data`, with 64 bytes `rnd` or, by default, 64 fresh bytes from getrandom.",
           [](const Call& a) -> py::object { return a.self<SecretKey>("SecretKey").sign(a[1], a.or_none(2)); });
    define(sk, K::method,
           "sign_many(self, datas, threads=None)\n--\n\n"
           "The signatures (a list of bytes) of the messages of `datas`, each with 64 fresh bytes\n"
           "from getrandom, on `threads` native threads as verify_batch() runs them.",
           [](const Call& a) -> py::object {
               return a.self<SecretKey>("SecretKey").sign_many(a[1], a.or_none(2));
           });
    define(sk, K::method, "signer(self)\n--\n\nA Signer of a message given in pieces.", [](const Call& a) -> py::object {
        const SecretKey& k = a.self<SecretKey>("SecretKey");
        return py::cast(std::make_unique<Signer>(py::reinterpret_borrow<py::object>(a[0]), k));
    });
    define(sk, K::method, "__repr__(self, /)\n--\n\n<tamok_sign.SecretKey set=B>: the set only.",
           [](const Call& a) -> py::object {
               return py::str("<tamok_sign.SecretKey set=" + set_str(a.self<SecretKey>("SecretKey").ops()) + ">");
           });
    // Copying a secret key is refused: use to_bytes() explicitly.
    for (const char* doc : {"__reduce__(self, /)\n--\n\nRefused: a SecretKey is not pickled.",
                            "__reduce_ex__(self, protocol, /)\n--\n\nRefused: a SecretKey is not pickled.",
                            "__copy__(self, /)\n--\n\nRefused: a SecretKey is not copied.",
                            "__deepcopy__(self, memo, /)\n--\n\nRefused: a SecretKey is not copied."}) {
        define(sk, K::method, doc, [](const Call& a) -> py::object {
            a.self<SecretKey>("SecretKey");
            refuse_copy();
        });
    }

    // ---- Streams
    py::class_<Signer> signer(m, "Signer", py::is_final(),
                              "Signs a message given in pieces; equal to SecretKey.sign of the pieces joined.");
    define(signer, K::method, "update(self, chunk)\n--\n\nAppends `chunk` (any buffer) to the message.",
           [](const Call& a) {
               a.self<Signer>("Signer").update(a[1]);
               return py::none();
           });
    define(signer, K::method,
           "finalize(self, rnd=None)\n--\n\n"
           "The signature, with 64 bytes `rnd` or 64 fresh ones; the Signer is finished afterwards.",
           [](const Call& a) -> py::object { return a.self<Signer>("Signer").finalize(a.or_none(1)); });

    py::class_<Verifier> verifier(m, "Verifier", py::is_final(),
                                  "Verifies a signature of a message given in pieces; equal to PublicKey.verify.");
    define(verifier, K::method, "update(self, chunk)\n--\n\nAppends `chunk` (any buffer) to the message.",
           [](const Call& a) {
               a.self<Verifier>("Verifier").update(a[1]);
               return py::none();
           });
    define(verifier, K::method,
           "verify(self)\n--\n\nNone if the signature is valid; raises InvalidSignature otherwise.",
           [](const Call& a) {
               a.self<Verifier>("Verifier").verify();
               return py::none();
           });

    // The package's names: tamok_sign.PublicKey, not tamok_sign._native.PublicKey.
    for (const char* name : {"PublicKey", "SecretKey", "Signer", "Verifier", "sizes", "verify_batch"})
        m.attr(name).attr("__module__") = "tamok_sign";
}
