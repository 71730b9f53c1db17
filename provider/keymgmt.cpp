// SPDX-License-Identifier: Apache-2.0 OR MIT
// Key management: generation from 64 bytes of the library context's DRBG,
// import and export of the public key, the secret key and the seed, and
// the queries OpenSSL makes of a key.
#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/params.h>

#include <cstring>

#include "provider/prov.h"

namespace tamok::prov {
namespace {

// Answers OpenSSL's key management calls for the sets. Keys come into being empty through km_new,
// from a random seed through km_gen, as a copy through km_dup, or from a decoder through km_load,
// and leave through km_free. The km_ functions are mostly thin: key_import and key_export do the
// parameter work and are shared with the encoder and decoder, while the key_set functions do the
// checking. Selection bits say which halves of a key a call is about, and the private half is
// looked at before the public one on import. Generation runs from km_gen_init through km_gen to
// km_gen_cleanup.
constexpr const char* kSeedParam = "seed";
// The private and the public bit together. Tests of the form (selection & kKeypair) != 0 are
// therefore true when either is asked for.
constexpr int kKeypair = OSSL_KEYMGMT_SELECT_KEYPAIR;

Key* key_of(void* p) { return static_cast<Key*>(p); }
const Key* key_of(const void* p) { return static_cast<const Key*>(p); }

template <std::size_t A>
void* km_new(void* provctx) {
    // The key has its set but no key material yet; km_import fills it.
    return key_new(static_cast<ProvCtx*>(provctx), &kAlgorithmTable[A]);
}

void km_free(void* key) { key_free(key_of(key)); }

int km_has(const void* keydata, int selection) {
    const Key* k = key_of(keydata);
    if (k == nullptr) return 0;
    // Each half asked for must be there: a public-only key answers 1 for the public bit and 0 for
    // the key pair. Other bits are not examined, so a selection without key bits gives 1.
    if ((selection & OSSL_KEYMGMT_SELECT_PUBLIC_KEY) != 0 && !k->has_pub) return 0;
    if ((selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 0 && !k->has_priv) return 0;
    return 1;
}

// The public keys when both have one (every key with a secret has its
// public key), else the secret keys.
int km_match(const void* a, const void* b, int selection) {
    const Key* x = key_of(a);
    const Key* y = key_of(b);
    // Sets are compared by address, which works because the keys made here point into
    // kAlgorithmTable. Equal sets also mean equal secret key lengths, which the comparison below
    // relies on.
    if (x->alg != y->alg) return 0;
    if ((selection & kKeypair) == 0) return 1;  // no domain parameters
    if (x->has_pub && y->has_pub) return x->pk == y->pk ? 1 : 0;
    if ((selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 0 && x->has_priv && y->has_priv) {
        // Compared in constant time, so the duration does not show where two secret keys differ.
        return CRYPTO_memcmp(x->sk, y->sk, x->sk_bytes()) == 0 ? 1 : 0;
    }
    // Nothing comparable, as when one key has only its public half and the other only its private
    // half, counts as no match.
    return 0;
}

// Import: a seed (with, optionally, the public or secret key it must give),
// a secret key alone (its public key recomputed), or a public key.
int km_import(void* keydata, int selection, const OSSL_PARAM params[]) {
    return key_import(key_of(keydata), selection, params);
}

const OSSL_PARAM kKeyTypes[] = {
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0),
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, nullptr, 0),
    OSSL_PARAM_octet_string(kSeedParam, nullptr, 0),
    OSSL_PARAM_END,
};
const OSSL_PARAM kNoTypes[] = {OSSL_PARAM_END};

// Serves both import and export, so the two lists cannot drift apart. The list has to name the
// parameters key_import reads and key_export writes.
const OSSL_PARAM* km_types(int selection) { return (selection & kKeypair) != 0 ? kKeyTypes : kNoTypes; }

int km_export(void* keydata, int selection, OSSL_CALLBACK* cb, void* cbarg) {
    return key_export(key_of(keydata), selection, cb, cbarg);
}

// bits: of the public key; max-size: a signature's length. No security
// figure is documented for the sets, so none is claimed (security-bits is
// not answered). The mandatory digest is none: the scheme signs the
// message itself.
int km_get_params(void* keydata, OSSL_PARAM params[]) {
    const Key* k = key_of(keydata);
    OSSL_PARAM* p = nullptr;
    // A parameter the caller did not ask for is not located and is skipped; one that is asked for
    // but does not fit its buffer or type fails the call.
    if ((p = OSSL_PARAM_locate(params, OSSL_PKEY_PARAM_BITS)) != nullptr &&
        !OSSL_PARAM_set_int(p, static_cast<int>(8 * k->pk_bytes()))) {
        return 0;
    }
    if ((p = OSSL_PARAM_locate(params, OSSL_PKEY_PARAM_MAX_SIZE)) != nullptr &&
        !OSSL_PARAM_set_int(p, static_cast<int>(k->sig_bytes()))) {
        return 0;
    }
    if ((p = OSSL_PARAM_locate(params, OSSL_PKEY_PARAM_MANDATORY_DIGEST)) != nullptr &&
        !OSSL_PARAM_set_utf8_string(p, "")) {
        return 0;
    }
    // A key without a public half leaves this parameter unset and still returns success, so the
    // caller tells by whether it was modified.
    if ((p = OSSL_PARAM_locate(params, OSSL_PKEY_PARAM_PUB_KEY)) != nullptr && k->has_pub &&
        !OSSL_PARAM_set_octet_string(p, k->pk.data(), k->pk.size())) {
        return 0;
    }
    return 1;
}

const OSSL_PARAM kGettable[] = {
    OSSL_PARAM_int(OSSL_PKEY_PARAM_BITS, nullptr),
    OSSL_PARAM_int(OSSL_PKEY_PARAM_MAX_SIZE, nullptr),
    OSSL_PARAM_utf8_string(OSSL_PKEY_PARAM_MANDATORY_DIGEST, nullptr, 0),
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0),
    OSSL_PARAM_END,
};
const OSSL_PARAM* km_gettable_params(void*) { return kGettable; }

void* km_dup(const void* keydata, int selection) {
    const Key* k = key_of(keydata);
    // The copy starts empty and gets only the halves that are both selected and present; with none
    // it is still returned, as an empty key. The prepared public key is not copied, since
    // key_prepared_pk builds it again when needed.
    Key* d = key_new(k->prov, k->alg);
    if (d == nullptr) return nullptr;
    if ((selection & OSSL_KEYMGMT_SELECT_PUBLIC_KEY) != 0 && k->has_pub) {
        d->pk = k->pk;
        d->has_pub = true;
    }
    if ((selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 0 && k->has_priv) {
        // The copy needs a buffer of its own because key_free wipes and frees sk for each key
        // separately.
        d->sk = static_cast<uint8_t*>(OPENSSL_malloc(k->sk_bytes()));
        if (d->sk == nullptr) {
            // Safe to free at this stage: sk is null and has_priv is not yet set.
            key_free(d);
            TAMOK_PROV_ERR(ERR_R_MALLOC_FAILURE, "%s: secret key", k->alg->name);
            return nullptr;
        }
        std::memcpy(d->sk, k->sk, k->sk_bytes());
        // The seed goes along with the secret key, so the copy exports and prints the same as the
        // source.
        d->seed = k->seed;
        d->has_priv = true;
        d->has_seed = k->has_seed;
    }
    return d;
}

// The decoders hand over a key by reference: its address, which the
// loader takes over (and clears, so that the decoder does not free it).
void* km_load(const void* reference, std::size_t reference_sz) {
    // The size check catches a reference that is not a Key pointer, such as one that is not the
    // octet string built by dec_decode.
    if (reference == nullptr || reference_sz != sizeof(Key*)) return nullptr;
    Key** slot = static_cast<Key**>(const_cast<void*>(reference));
    // The reference count is not raised: the decoder's one reference passes to the caller. Its own
    // key_free then sees the cleared slot and does nothing.
    Key* k = *slot;
    *slot = nullptr;
    return k;
}

// Generation.
struct GenCtx {
    ProvCtx* prov;
    const Algorithm* alg;
    // Kept as given and judged only in km_gen.
    int selection;
};

template <std::size_t A>
void* km_gen_init(void* provctx, int selection, const OSSL_PARAM[]) {
    // GenCtx holds plain pointers and a number, so zeroed memory is a valid start and
    // km_gen_cleanup can release it with OPENSSL_free alone.
    GenCtx* g = static_cast<GenCtx*>(OPENSSL_zalloc(sizeof(GenCtx)));
    if (g == nullptr) return nullptr;
    g->prov = static_cast<ProvCtx*>(provctx);
    g->alg = &kAlgorithmTable[A];
    g->selection = selection;
    return g;
}

// Generation has no settings: whatever is passed is accepted and ignored, and the settable list is
// empty.
int km_gen_set_params(void*, const OSSL_PARAM[]) { return 1; }
const OSSL_PARAM* km_gen_settable_params(void*, void*) { return kNoTypes; }

void* km_gen(void* genctx, OSSL_CALLBACK*, void*) {
    const GenCtx* g = static_cast<const GenCtx*>(genctx);
    if ((g->selection & kKeypair) == 0) {
        TAMOK_PROV_ERR(PROV_R_FAILED_TO_GENERATE_KEY, "%s: no domain parameters to generate", g->alg->name);
        return nullptr;
    }
    // Each call makes a new key from a fresh seed and leaves the context unchanged, so one context
    // can generate several keys.
    Key* k = key_new(g->prov, g->alg);
    if (k == nullptr) return nullptr;
    std::array<uint8_t, kSeedBytes> seed{};
    // If the random bytes fail, key_set_seed is not run, so a key is never made from the zeroed
    // array.
    const bool ok = random_bytes(g->prov, seed.data(), seed.size()) && key_set_seed(k, seed.data(), seed.size());
    // Wiped before ok is looked at, so both outcomes are covered; the key keeps its own copy of
    // the seed.
    OPENSSL_cleanse(seed.data(), seed.size());
    if (!ok) {
        key_free(k);
        return nullptr;
    }
    return k;
}

void km_gen_cleanup(void* genctx) { OPENSSL_free(genctx); }

template <std::size_t A>
const char* km_query_operation_name(int) {
    // The operation number is ignored, since the same algorithm name is used for each operation.
    return kAlgorithmTable[A].name;
}

// Only creation, the start of generation and the name query depend on the set A. The others read
// it from the key or the generation context.
template <std::size_t A>
const OSSL_DISPATCH kKeymgmt[] = {
    {OSSL_FUNC_KEYMGMT_NEW, fn(&km_new<A>)},
    {OSSL_FUNC_KEYMGMT_FREE, fn(&km_free)},
    {OSSL_FUNC_KEYMGMT_HAS, fn(&km_has)},
    {OSSL_FUNC_KEYMGMT_MATCH, fn(&km_match)},
    {OSSL_FUNC_KEYMGMT_IMPORT, fn(&km_import)},
    {OSSL_FUNC_KEYMGMT_IMPORT_TYPES, fn(&km_types)},
    {OSSL_FUNC_KEYMGMT_EXPORT, fn(&km_export)},
    {OSSL_FUNC_KEYMGMT_EXPORT_TYPES, fn(&km_types)},
    {OSSL_FUNC_KEYMGMT_GET_PARAMS, fn(&km_get_params)},
    {OSSL_FUNC_KEYMGMT_GETTABLE_PARAMS, fn(&km_gettable_params)},
    {OSSL_FUNC_KEYMGMT_DUP, fn(&km_dup)},
    {OSSL_FUNC_KEYMGMT_LOAD, fn(&km_load)},
    {OSSL_FUNC_KEYMGMT_GEN_INIT, fn(&km_gen_init<A>)},
    {OSSL_FUNC_KEYMGMT_GEN_SET_PARAMS, fn(&km_gen_set_params)},
    {OSSL_FUNC_KEYMGMT_GEN_SETTABLE_PARAMS, fn(&km_gen_settable_params)},
    {OSSL_FUNC_KEYMGMT_GEN, fn(&km_gen)},
    {OSSL_FUNC_KEYMGMT_GEN_CLEANUP, fn(&km_gen_cleanup)},
    {OSSL_FUNC_KEYMGMT_QUERY_OPERATION_NAME, fn(&km_query_operation_name<A>)},
    {0, nullptr},
};

}  // namespace

// Takes the strongest material offered: a seed first, then a secret key, then a public key. With
// the key pair selected and only a public key given, the import succeeds as a public key; with
// only the private bit selected the same parameters are an error. A 0 can come after k was already
// filled, so the caller should discard k then, as enc_import_object does.
int key_import(Key* k, int selection, const OSSL_PARAM params[]) {
    if (k == nullptr) return 0;
    const OSSL_PARAM* seed = OSSL_PARAM_locate_const(params, kSeedParam);
    const OSSL_PARAM* priv = OSSL_PARAM_locate_const(params, OSSL_PKEY_PARAM_PRIV_KEY);
    const OSSL_PARAM* pub = OSSL_PARAM_locate_const(params, OSSL_PKEY_PARAM_PUB_KEY);
    const void* data = nullptr;
    std::size_t len = 0;
    // Sets data and len to the caller's own memory without copying, and each call overwrites the
    // last result. Whatever is needed from one parameter must be used or saved before the next is
    // read.
    auto octets = [&](const OSSL_PARAM* p) {
        if (OSSL_PARAM_get_octet_string_ptr(p, &data, &len) != 1) {
            TAMOK_PROV_ERR(PROV_R_BAD_ENCODING, "%s: parameter %s is not an octet string", k->alg->name, p->key);
            return false;
        }
        return true;
    };
    if ((selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 0 && (seed != nullptr || priv != nullptr)) {
        if (seed != nullptr) {
            if (!octets(seed)) return 0;
            // Saved because reading pub below reuses data and len.
            const void* seed_data = data;
            const std::size_t seed_len = len;
            if (pub != nullptr && !octets(pub)) return 0;
            // Without a public key, len still holds the seed's length here; that does no harm, as
            // a null expected key switches the comparison off.
            if (!key_set_seed(k, static_cast<const uint8_t*>(seed_data), seed_len,
                              pub != nullptr ? static_cast<const uint8_t*>(data) : nullptr, len)) {
                return 0;
            }
            if (priv != nullptr) {
                if (!octets(priv)) return 0;
                // The length is checked first because the comparison reads len bytes from k->sk.
                // It runs in constant time since both sides are secret.
                if (len != k->sk_bytes() || CRYPTO_memcmp(data, k->sk, len) != 0) {
                    TAMOK_PROV_ERR(PROV_R_INVALID_KEY, "%s: the seed does not give the secret key given with it",
                                   k->alg->name);
                    return 0;
                }
            }
            return 1;
        }
        if (!octets(priv) || !key_set_secret(k, static_cast<const uint8_t*>(data), len)) return 0;
        // k->pk was just recomputed from the secret key, so this tests that the two given halves
        // belong together. The size test comes before memcmp and bounds what it reads.
        if (pub != nullptr && (!octets(pub) || len != k->pk.size() || std::memcmp(data, k->pk.data(), len) != 0)) {
            TAMOK_PROV_ERR(PROV_R_INVALID_KEY, "%s: the secret key does not match the public key given with it",
                           k->alg->name);
            return 0;
        }
        return 1;
    }
    // Also reached when the private bit is set but neither a seed nor a secret key was given.
    if ((selection & OSSL_KEYMGMT_SELECT_PUBLIC_KEY) != 0 && pub != nullptr) {
        return octets(pub) && key_set_public(k, static_cast<const uint8_t*>(data), len) ? 1 : 0;
    }
    TAMOK_PROV_ERR(PROV_R_MISSING_KEY, "%s: no key among the parameters", k->alg->name);
    return 0;
}

int key_export(const Key* k, int selection, OSSL_CALLBACK* cb, void* cbarg) {
    if (k == nullptr || (selection & kKeypair) == 0) return 0;
    // Room for the most that can be added: public key, secret key, seed and the end marker.
    OSSL_PARAM params[4];
    std::size_t n = 0;
    if ((selection & OSSL_KEYMGMT_SELECT_PUBLIC_KEY) != 0 && k->has_pub) {
        // The parameters point into the key and are not copies, so the key must outlive the
        // callback. The cast is only there because the constructor takes a non-const pointer.
        params[n++] = OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<uint8_t*>(k->pk.data()),
                                                        k->pk.size());
    }
    if ((selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 0 && k->has_priv) {
        params[n++] = OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, k->sk, k->sk_bytes());
        // The seed is sent beside the secret key, so an import on the other side can take the seed
        // and check the secret key against it.
        if (k->has_seed) {
            params[n++] = OSSL_PARAM_construct_octet_string(kSeedParam, const_cast<uint8_t*>(k->seed.data()),
                                                            k->seed.size());
        }
    }
    params[n] = OSSL_PARAM_construct_end();
    // If none of the selected parts is present the callback is not called and the export fails;
    // otherwise the callback's result is passed on.
    return n == 0 ? 0 : cb(params, cbarg);
}

// The position is the set's index in kAlgorithmTable, so the order here must follow that table.
const std::array<const OSSL_DISPATCH*, kAlgorithms> kKeymgmtFunctions{kKeymgmt<0>, kKeymgmt<1>, kKeymgmt<2>};

}  // namespace tamok::prov
