// SPDX-License-Identifier: Apache-2.0 OR MIT
// The algorithms and the key object.
#include <openssl/crypto.h>
#include <openssl/objects.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "provider/oids.h"
#include "provider/prov.h"

namespace tamok::prov {

// Holds the table of parameter sets and the life of a Key: creation, counted references, filling
// from a seed, a secret key or a public key, and wiping at the end. The three key_set functions
// check their input first and then replace the key's parts, keeping sk, seed, pk and the has_
// flags in step. A verification form of the public key is built on demand by key_prepared_pk,
// cached in the key and dropped whenever pk is replaced. The last number of each row must equal
// its position, because ders_of fills its table by position and reads it by alg.index.
const std::array<Algorithm, kAlgorithms> kAlgorithmTable{{
    {"tamok-sign-a", "tamok-sign-a:tamok-a:" TAMOK_PROVIDER_OID_A, TAMOK_PROVIDER_OID_A, "TAMOK-SIGN set A", 0},
    {"tamok-sign-b", "tamok-sign-b:tamok-b:" TAMOK_PROVIDER_OID_B, TAMOK_PROVIDER_OID_B, "TAMOK-SIGN set B", 1},
    {"tamok-sign-c", "tamok-sign-c:tamok-c:" TAMOK_PROVIDER_OID_C, TAMOK_PROVIDER_OID_C, "TAMOK-SIGN set C", 2},
}};

namespace {

// Both vectors stay empty if OpenSSL cannot parse or encode the OID, so empty means no encoding is
// available.
struct Ders {
    std::vector<uint8_t> oid;
    std::vector<uint8_t> algorithm_id;
};

// The OID's DER through OpenSSL's own encoder of dotted text (OBJ_txt2obj
// with no_name = 1 takes numbers only), wrapped into the AlgorithmIdentifier
// (SEQUENCE, parameters absent). Both are short: one length byte.
const Ders& ders_of(const Algorithm& alg) {
    // Computed once, on first use; C++ makes the initialisation of a local static safe between
    // threads. The references handed out stay valid afterwards.
    static const std::array<Ders, kAlgorithms> table = [] {
        std::array<Ders, kAlgorithms> t;
        for (std::size_t i = 0; i < kAlgorithms; ++i) {
            ASN1_OBJECT* obj = OBJ_txt2obj(kAlgorithmTable[i].oid, 1);
            const int n = obj != nullptr ? i2d_ASN1_OBJECT(obj, nullptr) : -1;
            // n counts the whole OID element, tag and length included, and becomes the SEQUENCE
            // length. The short form of a length ends at 127, so the bound keeps it to one byte.
            // An OID element of 11 bytes gives 30 0b and then those 11 bytes, 13 in all.
            if (n > 2 && n < 126) {
                t[i].oid.resize(static_cast<std::size_t>(n));
                unsigned char* p = t[i].oid.data();
                // i2d advances p, which is why a separate pointer is passed and not the vector's
                // own.
                i2d_ASN1_OBJECT(obj, &p);
                t[i].algorithm_id = {0x30, static_cast<uint8_t>(n)};
                t[i].algorithm_id.insert(t[i].algorithm_id.end(), t[i].oid.begin(), t[i].oid.end());
            }
            ASN1_OBJECT_free(obj);
        }
        return t;
    }();
    return table[alg.index];
}

}  // namespace

const std::vector<uint8_t>& Algorithm::oid_der() const { return ders_of(*this).oid; }
const std::vector<uint8_t>& Algorithm::algorithm_id_der() const { return ders_of(*this).algorithm_id; }

Key* key_new(ProvCtx* prov, const Algorithm* alg) {
    // A set whose scheme cannot be found gives no key, and nothing is put on the error queue here.
    if (alg == nullptr || alg->scheme() == nullptr) return nullptr;
    Key* k = new (std::nothrow) Key;
    if (k == nullptr) {
        TAMOK_PROV_ERR(ERR_R_MALLOC_FAILURE, "%s: key", alg->name);
        return nullptr;
    }
    k->alg = alg;
    k->prov = prov;
    return k;
}

// Relaxed order is enough, since the caller already holds a reference that keeps the key alive.
// Each call needs a matching key_free.
void key_up_ref(Key* k) { k->refs.fetch_add(1, std::memory_order_relaxed); }

namespace {

// The exchange leaves null behind, so the next key_prepared_pk builds from the new public key.
// Pointers it returned earlier die here, so no other thread may be using the key while its public
// key is replaced.
void drop_prepared(Key* k) { tamok_scheme_free_prepared_pk(k->prepared_pk.exchange(nullptr)); }

// Leaves the public key alone. sk goes back to null so that alloc_secret allocates afresh and a
// second wipe does not free it twice.
void wipe_private(Key* k) {
    if (k->sk != nullptr) OPENSSL_clear_free(k->sk, k->sk_bytes());
    k->sk = nullptr;
    OPENSSL_cleanse(k->seed.data(), k->seed.size());
    k->has_priv = false;
    k->has_seed = false;
}

bool alloc_secret(Key* k) {
    // An existing buffer is reused: its size depends only on the set, which is fixed when the key
    // is made.
    if (k->sk == nullptr) k->sk = static_cast<uint8_t*>(OPENSSL_malloc(k->sk_bytes()));
    if (k->sk == nullptr) TAMOK_PROV_ERR(ERR_R_MALLOC_FAILURE, "%s: secret key", k->alg->name);
    return k->sk != nullptr;
}

}  // namespace

void key_free(Key* k) {
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire and release order makes other threads' earlier use of the key visible before it
    // is destroyed.
    if (k == nullptr || k->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    wipe_private(k);
    drop_prepared(k);
    delete k;
}

bool key_set_seed(Key* k, const uint8_t* seed, std::size_t len, const uint8_t* expected_pk,
                  std::size_t expected_pk_len) {
    const tamok_scheme* s = k->alg->scheme();
    // Up to this check the key is untouched. After it the generator writes straight into k->sk, so
    // later failures wipe the private part, including one the key held before; the old public key
    // stays.
    if (len != kSeedBytes) {
        TAMOK_PROV_ERR(PROV_R_INVALID_SEED_LENGTH, "%s: seed of %zu bytes, expected %zu", k->alg->name, len,
                       kSeedBytes);
        return false;
    }
    if (!alloc_secret(k)) return false;
    std::vector<uint8_t> pk(k->pk_bytes());
    uint64_t pk_len = pk.size(), sk_len = k->sk_bytes();
    if (tamok_scheme_keygen_from_seed(s, seed, len, pk.data(), &pk_len, k->sk, &sk_len) != 0) {
        wipe_private(k);
        TAMOK_PROV_ERR(PROV_R_FAILED_TO_GENERATE_KEY, "%s: key generation from the seed failed", k->alg->name);
        return false;
    }
    // A null expected_pk skips the comparison, and its length is then not looked at.
    if (expected_pk != nullptr &&
        (expected_pk_len != pk.size() || std::memcmp(expected_pk, pk.data(), pk.size()) != 0)) {
        wipe_private(k);
        TAMOK_PROV_ERR(PROV_R_INVALID_KEY, "%s: the seed does not match the public key given with it",
                       k->alg->name);
        return false;
    }
    // Nothing below can fail, so seed, public key and flags change together.
    std::memcpy(k->seed.data(), seed, kSeedBytes);
    drop_prepared(k);
    k->pk = std::move(pk);
    k->has_pub = k->has_priv = k->has_seed = true;
    return true;
}

bool key_set_secret(Key* k, const uint8_t* sk, std::size_t len) {
    if (len != k->sk_bytes()) {
        TAMOK_PROV_ERR(PROV_R_INVALID_KEY_LENGTH, "%s: secret key of %zu bytes, expected %zu", k->alg->name, len,
                       k->sk_bytes());
        return false;
    }
    std::vector<uint8_t> pk(k->pk_bytes());
    uint64_t pk_len = pk.size();
    // Recomputing the public key doubles as the check of the secret key, and comes before the key
    // is changed, so a rejected one leaves the old contents intact.
    if (tamok_scheme_public_key_from_secret(k->alg->scheme(), sk, len, pk.data(), &pk_len) != 0) {
        TAMOK_PROV_ERR(PROV_R_INVALID_KEY, "%s: not a genuine secret key of this set", k->alg->name);
        return false;
    }
    // Also clears the seed, which would not belong to the new secret key. The old buffer is freed
    // before the copy, so sk must not point into this key.
    wipe_private(k);
    if (!alloc_secret(k)) return false;
    std::memcpy(k->sk, sk, len);
    drop_prepared(k);
    k->pk = std::move(pk);
    k->has_pub = k->has_priv = true;
    return true;
}

bool key_set_public(Key* k, const uint8_t* pk, std::size_t len) {
    if (len != k->pk_bytes()) {
        TAMOK_PROV_ERR(PROV_R_INVALID_KEY_LENGTH, "%s: public key of %zu bytes, expected %zu", k->alg->name, len,
                       k->pk_bytes());
        return false;
    }
    drop_prepared(k);
    k->pk.assign(pk, pk + len);
    k->has_pub = true;
    return true;
}

const tamok_scheme_prepared_pk* key_prepared_pk(const Key& k) {
    tamok_scheme_prepared_pk* p = k.prepared_pk.load(std::memory_order_acquire);
    // Null comes back when there is no public key, and below when preparing fails. The result
    // belongs to the key and must not be freed by the caller.
    if (p != nullptr || !k.has_pub) return p;
    tamok_scheme_prepared_pk* mine = tamok_scheme_prepare_pk(k.alg->scheme(), k.pk.data(), k.pk.size());
    if (mine == nullptr) return nullptr;
    // Several threads may prepare at once, but only the first to swap out the null keeps its copy.
    // On failure the exchange loads the winner's pointer into p, which is returned after the spare
    // is freed.
    if (k.prepared_pk.compare_exchange_strong(p, mine, std::memory_order_acq_rel)) return mine;
    tamok_scheme_free_prepared_pk(mine);  // another thread's is in place
    return p;
}

// As the tool's key_id_of_public_key (cli/keyid.cpp): the first 8 bytes of
// the 128-byte pseudoXOF digest of the public key, its tr.
std::array<uint8_t, kKeyIdBytes> key_id(const Key& k) {
    std::array<uint8_t, 128> tr{};
    // Both lengths are passed in bits: 8 * 128 = 1024 for the output.
    pseudoXOF(8 * tr.size(), k.pk.data(), 8 * uint64_t{k.pk.size()}, tr.data());
    std::array<uint8_t, kKeyIdBytes> id{};
    std::copy_n(tr.begin(), id.size(), id.begin());
    return id;
}

bool random_bytes(ProvCtx* prov, uint8_t* out, std::size_t len) {
    // The private generator is used because the bytes become a seed. A null prov means OpenSSL's
    // default library context.
    if (RAND_priv_bytes_ex(prov != nullptr ? prov->libctx : nullptr, out, len, 0) != 1) {
        TAMOK_PROV_ERR(PROV_R_PARENT_CANNOT_GENERATE_RANDOM_NUMBERS,
                       "no random bytes from the library context's generator (is the default provider loaded?)");
        return false;
    }
    return true;
}

}  // namespace tamok::prov
