// SPDX-License-Identifier: Apache-2.0 OR MIT
// The provider's entry point (the module's only exported name, see
// tamok.map): it registers the OIDs with the core, opens a child library
// context and answers the core's queries for its algorithms.
#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/params.h>

#include "provider/prov.h"
#include "tamok/version.h"

namespace tamok::prov {
namespace {

constexpr const char* kProperties = "provider=tamok";

std::vector<OSSL_ALGORITHM> table_of(const std::array<const OSSL_DISPATCH*, kAlgorithms>& functions) {
    std::vector<OSSL_ALGORITHM> v;
    for (std::size_t i = 0; i < kAlgorithms; ++i) {
        v.push_back({kAlgorithmTable[i].names, kProperties, functions[i], kAlgorithmTable[i].long_name});
    }
    v.push_back({nullptr, nullptr, nullptr, nullptr});
    return v;
}

std::vector<OSSL_ALGORITHM> table_of(const std::vector<CodecEntry>& entries) {
    std::vector<OSSL_ALGORITHM> v;
    for (const CodecEntry& e : entries) {
        v.push_back({kAlgorithmTable[e.alg].names, e.properties, e.functions, kAlgorithmTable[e.alg].long_name});
    }
    v.push_back({nullptr, nullptr, nullptr, nullptr});
    return v;
}

struct Tables {
    std::vector<OSSL_ALGORITHM> keymgmt = table_of(kKeymgmtFunctions);
    std::vector<OSSL_ALGORITHM> signature = table_of(kSignatureFunctions);
    std::vector<OSSL_ALGORITHM> encoder = table_of(encoder_entries());
    std::vector<OSSL_ALGORITHM> decoder = table_of(decoder_entries());
};

const Tables& tables() {
    static const Tables t;
    return t;
}

const OSSL_ALGORITHM* query(void*, int operation_id, int* no_cache) {
    *no_cache = 0;
    switch (operation_id) {
        case OSSL_OP_KEYMGMT: return tables().keymgmt.data();
        case OSSL_OP_SIGNATURE: return tables().signature.data();
        case OSSL_OP_ENCODER: return tables().encoder.data();
        case OSSL_OP_DECODER: return tables().decoder.data();
        default: return nullptr;
    }
}

const OSSL_PARAM kGettable[] = {
    OSSL_PARAM_utf8_ptr(OSSL_PROV_PARAM_NAME, nullptr, 0),
    OSSL_PARAM_utf8_ptr(OSSL_PROV_PARAM_VERSION, nullptr, 0),
    OSSL_PARAM_utf8_ptr(OSSL_PROV_PARAM_BUILDINFO, nullptr, 0),
    OSSL_PARAM_int(OSSL_PROV_PARAM_STATUS, nullptr),
    OSSL_PARAM_END,
};
const OSSL_PARAM* gettable_params(void*) { return kGettable; }

int get_params(void*, OSSL_PARAM params[]) {
    OSSL_PARAM* p = nullptr;
    if ((p = OSSL_PARAM_locate(params, OSSL_PROV_PARAM_NAME)) != nullptr &&
        !OSSL_PARAM_set_utf8_ptr(p, "TAMOK-SIGN provider")) {
        return 0;
    }
    if ((p = OSSL_PARAM_locate(params, OSSL_PROV_PARAM_VERSION)) != nullptr &&
        !OSSL_PARAM_set_utf8_ptr(p, TAMOK_SIGN_VERSION_STRING)) {
        return 0;
    }
    if ((p = OSSL_PARAM_locate(params, OSSL_PROV_PARAM_BUILDINFO)) != nullptr &&
        !OSSL_PARAM_set_utf8_ptr(p, "tamok-sign " TAMOK_SIGN_VERSION_STRING ", provisional OIDs")) {
        return 0;
    }
    if ((p = OSSL_PARAM_locate(params, OSSL_PROV_PARAM_STATUS)) != nullptr && !OSSL_PARAM_set_int(p, 1)) return 0;
    return 1;
}

void teardown(void* provctx) {
    ProvCtx* c = static_cast<ProvCtx*>(provctx);
    OSSL_LIB_CTX_free(c->libctx);
    delete c;
}

const OSSL_DISPATCH kProviderFunctions[] = {
    {OSSL_FUNC_PROVIDER_TEARDOWN, fn(&teardown)},
    {OSSL_FUNC_PROVIDER_GETTABLE_PARAMS, fn(&gettable_params)},
    {OSSL_FUNC_PROVIDER_GET_PARAMS, fn(&get_params)},
    {OSSL_FUNC_PROVIDER_QUERY_OPERATION, fn(&query)},
    {0, nullptr},
};

// Each set's OID, named by the algorithm's name (short and long name
// alike: OpenSSL finds the decoder of a SubjectPublicKeyInfo by the long
// name of its OID), and as a signature OID of that key type
// with no digest, so that X.509 code maps a certificate's signature
// algorithm to the key. The core skips what is registered already (a
// second load, a child library context).
bool register_oids(const OSSL_CORE_HANDLE* handle, const OSSL_DISPATCH* in) {
    OSSL_FUNC_core_obj_create_fn* obj_create = nullptr;
    OSSL_FUNC_core_obj_add_sigid_fn* add_sigid = nullptr;
    for (; in->function_id != 0; ++in) {
        if (in->function_id == OSSL_FUNC_CORE_OBJ_CREATE) obj_create = OSSL_FUNC_core_obj_create(in);
        if (in->function_id == OSSL_FUNC_CORE_OBJ_ADD_SIGID) add_sigid = OSSL_FUNC_core_obj_add_sigid(in);
    }
    if (obj_create == nullptr || add_sigid == nullptr) return false;
    for (const Algorithm& a : kAlgorithmTable) {
        if (a.oid_der().empty()) {
            TAMOK_PROV_ERR(PROV_R_INVALID_KEY, "%s: the OID %s is not a valid object identifier", a.name, a.oid);
            return false;
        }
        if (obj_create(handle, a.oid, a.name, a.name) != 1 || add_sigid(handle, a.name, "", a.name) != 1) {
            TAMOK_PROV_ERR(PROV_R_INVALID_KEY, "%s: could not register the OID %s", a.name, a.oid);
            return false;
        }
    }
    return true;
}

}  // namespace
}  // namespace tamok::prov

extern "C" __attribute__((visibility("default"))) int OSSL_provider_init(const OSSL_CORE_HANDLE* handle,
                                                                          const OSSL_DISPATCH* in,
                                                                          const OSSL_DISPATCH** out, void** provctx) {
    using namespace tamok::prov;
    if (!register_oids(handle, in)) return 0;
    ProvCtx* c = new (std::nothrow) ProvCtx;
    if (c == nullptr) return 0;
    c->handle = handle;
    c->libctx = OSSL_LIB_CTX_new_child(handle, in);
    if (c->libctx == nullptr) {
        delete c;
        return 0;
    }
    *out = kProviderFunctions;
    *provctx = c;
    return 1;
}
