// SPDX-License-Identifier: Apache-2.0 OR MIT
// Valid triples mutated by the fuzzer: the seed corpus holds the known
// triples (known.h), and any changed key, signature or message that still
// verifies is an accepted forgery.
//
// Input: set | pk (pk_len bytes) | signature (sig_len bytes) | message (rest).
#include "tests/fuzz/known.h"

using namespace tamok::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (int i = 0; i < 3; ++i) (void)known(set_at(i));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const Set& set = set_for(data[0]);
    ++data;
    --size;
    if (size < set.pk_len + set.sig_len) return 0;
    const Bytes pk(data, data + set.pk_len);
    const Bytes sig(data + set.pk_len, data + set.pk_len + set.sig_len);
    const Bytes msg(data + set.pk_len + set.sig_len, data + size);
    (void)checked_verify(set, pk.data(), pk.size(), sig.data(), sig.size(), msg.data(), msg.size());
    return 0;
}
