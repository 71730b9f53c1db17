// SPDX-License-Identifier: Apache-2.0 OR MIT
// Decoders from DER: SubjectPublicKeyInfo and PrivateKeyInfo (OpenSSL's own
// decoders turn PEM into DER and decrypt an EncryptedPrivateKeyInfo before
// these see it). DER of another algorithm is passed on without an error;
// this algorithm's DER that is wrong stops the chain with the reason on the
// error queue.
#include <openssl/bio.h>
#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/core_object.h>
#include <openssl/crypto.h>
#include <openssl/params.h>

#include "provider/prov.h"

namespace tamok::prov {
namespace {

enum class Kind { spki, pki };

// The longest DER read: well above every set's SubjectPublicKeyInfo (and
// PrivateKeyInfo); one byte more is read so that data after the key shows.
constexpr std::size_t kMaxDer = 16384;

struct DecCtx {
    ProvCtx* prov;
};

void* dec_newctx(void* provctx) {
    DecCtx* c = static_cast<DecCtx*>(OPENSSL_zalloc(sizeof(DecCtx)));
    if (c != nullptr) c->prov = static_cast<ProvCtx*>(provctx);
    return c;
}
void dec_freectx(void* ctx) { OPENSSL_free(ctx); }

template <Kind K>
int dec_does_selection(void*, int selection) {
    if (selection == 0) return 1;
    const int want = K == Kind::pki ? OSSL_KEYMGMT_SELECT_PRIVATE_KEY : OSSL_KEYMGMT_SELECT_PUBLIC_KEY;
    return (selection & want) != 0;
}

// The input, up to kMaxDer + 1 bytes; false only when the BIO fails.
bool read_input(DecCtx* c, OSSL_CORE_BIO* cin, std::vector<uint8_t>& buf) {
    BIO* in = BIO_new_from_core_bio(c->prov->libctx, cin);
    if (in == nullptr) return false;
    buf.resize(kMaxDer + 1);
    std::size_t have = 0;
    while (have < buf.size()) {
        const int n = BIO_read(in, buf.data() + have, static_cast<int>(buf.size() - have));
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
    }
    BIO_free(in);
    buf.resize(have);
    return true;
}

template <std::size_t A, Kind K>
int dec_decode(void* ctx, OSSL_CORE_BIO* cin, int selection, OSSL_CALLBACK* data_cb, void* data_cbarg,
               OSSL_PASSPHRASE_CALLBACK*, void*) {
    DecCtx* c = static_cast<DecCtx*>(ctx);
    if (!dec_does_selection<K>(nullptr, selection)) return 1;  // not asked for: let others try
    std::vector<uint8_t> der;
    if (!read_input(c, cin, der)) return 0;
    Key* k = key_new(c->prov, &kAlgorithmTable[A]);
    if (k == nullptr) return 0;
    const Decoded verdict = K == Kind::pki ? pki_decode(der.data(), der.size(), k)
                                           : spki_decode(der.data(), der.size(), k);
    OPENSSL_cleanse(der.data(), der.size());
    if (verdict != Decoded::key) {
        key_free(k);
        return verdict == Decoded::other ? 1 : 0;
    }
    int object_type = OSSL_OBJECT_PKEY;
    OSSL_PARAM params[4];
    params[0] = OSSL_PARAM_construct_int(OSSL_OBJECT_PARAM_TYPE, &object_type);
    params[1] = OSSL_PARAM_construct_utf8_string(OSSL_OBJECT_PARAM_DATA_TYPE,
                                                 const_cast<char*>(kAlgorithmTable[A].name), 0);
    params[2] = OSSL_PARAM_construct_octet_string(OSSL_OBJECT_PARAM_REFERENCE, &k, sizeof k);
    params[3] = OSSL_PARAM_construct_end();
    const int ok = data_cb(params, data_cbarg);
    key_free(k);  // NULL once key management's load took it
    return ok;
}

int dec_export_object(void*, const void* objref, std::size_t objref_sz, OSSL_CALLBACK* export_cb,
                      void* export_cbarg) {
    if (objref == nullptr || objref_sz != sizeof(Key*)) return 0;
    const Key* k = *static_cast<Key* const*>(objref);
    return key_export(k, OSSL_KEYMGMT_SELECT_ALL, export_cb, export_cbarg);
}

template <std::size_t A, Kind K>
const OSSL_DISPATCH kDecoder[] = {
    {OSSL_FUNC_DECODER_NEWCTX, fn(&dec_newctx)},
    {OSSL_FUNC_DECODER_FREECTX, fn(&dec_freectx)},
    {OSSL_FUNC_DECODER_DOES_SELECTION, fn(&dec_does_selection<K>)},
    {OSSL_FUNC_DECODER_DECODE, fn(&dec_decode<A, K>)},
    {OSSL_FUNC_DECODER_EXPORT_OBJECT, fn(&dec_export_object)},
    {0, nullptr},
};

template <std::size_t A>
void add_decoders(std::vector<CodecEntry>& v) {
    v.push_back({A, "provider=tamok,input=der,structure=SubjectPublicKeyInfo", kDecoder<A, Kind::spki>});
    v.push_back({A, "provider=tamok,input=der,structure=PrivateKeyInfo", kDecoder<A, Kind::pki>});
}

}  // namespace

const std::vector<CodecEntry>& decoder_entries() {
    static const std::vector<CodecEntry> entries =
        entries_of([](auto alg, std::vector<CodecEntry>& v) { add_decoders<decltype(alg)::value>(v); });
    return entries;
}

}  // namespace tamok::prov
