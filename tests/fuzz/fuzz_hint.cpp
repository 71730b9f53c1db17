// SPDX-License-Identifier: Apache-2.0 OR MIT
// The hint section: ring_unpack_hint against a decoder written from the
// format, its canonical form (a section it accepts is what ring_pack_hint
// writes for the decoded hint), and sig_verify's verdict on a known valid
// signature whose hint section is replaced by the input.
//
// Input: selector | hint section (hint_bytes, zero-padded). selector % 3 is
// the set, selector / 3 % 2 the known triple. Every section the decoder
// accepts is also run through sig_verify; a refused one only when selector
// bit 7 is set, since verification costs a ring product before it reaches
// the hints and refused sections are the common case.
#include <cstring>

#include "tests/fuzz/known.h"

using namespace tamok::fuzz;

namespace {

constexpr int kN = 1024;

// The section is (omega + k) ten-bit fields, least significant bit first:
// omega positions, then k running totals. Poly j owns positions
// [total_{j-1}, total_j), strictly increasing; totals never decrease nor
// exceed omega; unused positions are zero.
bool reference_decode(const Set& set, const uint8_t* in, std::vector<int32_t>& h) {
    const int fields = set.omega + set.k;
    std::vector<int> e(static_cast<std::size_t>(fields));
    for (int f = 0; f < fields; ++f) {
        int v = 0;
        for (int b = 0; b < 10; ++b) {
            const int bit = 10 * f + b;
            v |= ((in[bit / 8] >> (bit % 8)) & 1) << b;
        }
        e[static_cast<std::size_t>(f)] = v;
    }
    h.assign(static_cast<std::size_t>(set.k * kN), 0);
    int prev = 0;
    for (int j = 0; j < set.k; ++j) {
        const int total = e[static_cast<std::size_t>(set.omega + j)];
        if (total < prev || total > set.omega) return false;
        for (int p = prev; p < total; ++p) {
            if (p > prev && e[static_cast<std::size_t>(p)] <= e[static_cast<std::size_t>(p - 1)]) return false;
            h[static_cast<std::size_t>(j * kN + e[static_cast<std::size_t>(p)])] = 1;
        }
        prev = total;
    }
    for (int p = prev; p < set.omega; ++p) {
        if (e[static_cast<std::size_t>(p)] != 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (int i = 0; i < 3; ++i) (void)known(set_at(i));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const Set& set = set_for(data[0]);
    const Triple& t = known(set)[static_cast<std::size_t>(data[0] / 3 % kTriplesPerSet)];
    const Bytes section = exact(data + 1, size - 1, set.hint_bytes);

    std::vector<int32_t> h(static_cast<std::size_t>(set.k * kN), -7);
    const int32_t rc = set.unpack_hint(h.data(), section.data());
    if (rc != 0 && rc != -1) fail("ring_unpack_hint returned neither 0 nor -1");
    std::vector<int32_t> ref;
    const bool ref_ok = reference_decode(set, section.data(), ref);
    if ((rc == 0) != ref_ok) fail("ring_unpack_hint and the reference decoder disagree on validity");
    if (ref_ok) {
        if (h != ref) fail("ring_unpack_hint decoded a different hint");
        Bytes again(set.hint_bytes, 0xA5);
        set.pack_hint(again.data(), h.data());
        if (again != section) fail("an accepted hint section is not the canonical encoding of its hint");
    }

    if (!ref_ok && (data[0] & 0x80) == 0) return 0;
    // The known signature with this hint section: it verifies exactly when
    // the section is the original one (every other hint moves some high bit
    // of w' by one and so changes the hashed commitment).
    Bytes sig = t.sig;
    std::memcpy(sig.data() + set.sig_h, section.data(), set.hint_bytes);
    const int32_t v = checked_verify(set, t.pk.data(), t.pk.size(), sig.data(), sig.size(), t.msg.data(),
                                     t.msg.size());
    if (!ref_ok && v == 0) fail("sig_verify accepted a hint section the decoder refuses");
    return 0;
}
