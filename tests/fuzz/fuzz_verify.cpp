// SPDX-License-Identifier: Apache-2.0 OR MIT
// sig_verify on arbitrary public key, signature and message bytes, at the
// exact lengths and at wrong ones.
//
// Input: set | flags | dpk | dsig | pk bytes | signature bytes | message.
// flags bit 0: the key is dpk (signed) bytes longer or shorter than it should
// be; bit 1: the same for the signature with dsig; bit 2: the message length
// claims more than the limit of UINT64_MAX / 8 - digest bytes; bit 3: an
// empty message is passed as a null pointer. Key and signature take the next
// pk_len and sig_len bytes (zero when the input runs out), each copied to a
// buffer of exactly that size; the rest is the message.
#include <cstring>

#include "tests/fuzz/known.h"

using namespace tamok::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (int i = 0; i < 3; ++i) (void)known(set_at(i));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const Set& set = set_for(data[0]);
    const uint8_t flags = data[1];
    std::size_t pk_len = set.pk_len, sig_len = set.sig_len;
    if (flags & 1) pk_len = static_cast<std::size_t>(static_cast<long>(pk_len) + static_cast<int8_t>(data[2]));
    if (flags & 2) sig_len = static_cast<std::size_t>(static_cast<long>(sig_len) + static_cast<int8_t>(data[3]));
    data += 4;
    size -= 4;

    const Bytes pk = exact(data, size, pk_len);
    const std::size_t after_pk = size < pk_len ? size : pk_len;
    data += after_pk;
    size -= after_pk;
    const Bytes sig = exact(data, size, sig_len);
    const std::size_t after_sig = size < sig_len ? size : sig_len;
    data += after_sig;
    size -= after_sig;
    const Bytes msg(data, data + size);

    const bool right_lengths = pk_len == set.pk_len && sig_len == set.sig_len;
    if (flags & 4) {
        // Refused on the length alone, before the message is read.
        const uint8_t* m = msg.empty() ? pk.data() : msg.data();
        for (uint64_t m_len : {UINT64_MAX, UINT64_MAX / 8, UINT64_MAX / 8 - 128 + 1}) {
            if (tamok_scheme_verify(set.scheme, pk.data(), pk.size(), sig.data(), sig.size(), m, m_len) != -1)
                fail("sig_verify accepted an over-long message length");
        }
    }
    const uint8_t* m = (msg.empty() && (flags & 8)) ? nullptr : msg.data();
    const int32_t rc = checked_verify(set, pk.data(), pk.size(), sig.data(), sig.size(), m, msg.size());
    if (!right_lengths && rc != -1) fail("sig_verify accepted a key or signature of the wrong length");
    return 0;
}
