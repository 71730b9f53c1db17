// SPDX-License-Identifier: Apache-2.0 OR MIT
// The hashes and the generator at arbitrary bit lengths, against references
// written from their definitions: bit-level SM3 (tests/utils/ref.h) and
// OpenSSL's SM3 and HMAC-SM3 on whole bytes.
//
// Input: op | p0 | p1 | p2 | data. op % 5 picks
//   0 sm3hash      in_bits = 8 * |data| - p0 % 8; p1 bit 7: a digest length
//                  other than 256 (p2) must be refused
//   1 pseudoXOF    out_bits = (p0 | p1 << 8) % 4097, in_bits as above with p2
//   2 pseudoXOF_concat, split at p0 | p1 << 8, against pseudoXOF of the whole
//   3 pseudohash   512, 768, 1024 by p0 % 3 (p0 % 4 == 3: a refused length), in_bits with p1
//   4 generator    seed = the first p0 bytes of data; then draws of
//                  (two bytes) % 2049 bits, against a model and its state
// Inputs up to kModelBytes go through the bit-level references; longer ones
// with whole bytes through OpenSSL only.
#include <openssl/hmac.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "tests/fuzz/sets.h"
#include "tests/utils/ref.h"
#include "hash/xof.h"

using namespace tamok::test;
using tamok::fuzz::fail;

namespace {

constexpr std::size_t kModelBytes = 300;

const Bytes kKey = hex(TAMOK_FUZZ_HMAC_KEY_HEX);

Bits bits_of(const Digest& d) { return to_bits(d.data(), 256); }
Bits ctr_bits(uint32_t c) {
    Bits b;
    for (int i = 31; i >= 0; --i) b.push_back(static_cast<uint8_t>((c >> i) & 1));
    return b;
}
Bits join(std::initializer_list<Bits> parts) {
    Bits r;
    for (const Bits& p : parts) append(r, p);
    return r;
}

// SM3 of a bit string: OpenSSL for whole bytes, the bit-level model otherwise.
Digest ref_sm3(const Bits& m) {
    if (m.size() % 8 == 0) {
        const Bytes b = to_bytes(m);
        return openssl_sm3(b);
    }
    return model_sm3(m);
}

Digest ref_hmac(const Bits& m) {
    if (m.size() % 8 == 0) {
        const Bytes b = to_bytes(m);
        Digest d{};
        unsigned int len = 0;
        HMAC(EVP_sm3(), kKey.data(), static_cast<int>(kKey.size()), b.data(), b.size(), d.data(), &len);
        return d;
    }
    Bytes ipad = kKey, opad = kKey;
    for (auto& x : ipad) x ^= 0x36;
    for (auto& x : opad) x ^= 0x5C;
    return model_sm3(join({to_bits(opad), bits_of(model_sm3(join({to_bits(ipad), m})))}));
}

Bytes ref_xof(uint64_t out_bits, const Bits& m) {
    Bits all;
    for (uint32_t c = 1; all.size() < out_bits; ++c) append(all, bits_of(ref_sm3(join({m, ctr_bits(c)}))));
    all.resize(static_cast<std::size_t>(out_bits));
    return to_bytes(all);
}

// pseudohash: tag = (digest_bits / 256, 0); H1 = HMAC(tag || M), D1 = SM3(M || tag),
// then the chains of D2.., H2.. as the digest length requires.
Bytes ref_pseudohash(int digest_bits, const Bits& m) {
    const auto n = static_cast<uint8_t>(digest_bits / 256);
    const Bits tag = to_bits(Bytes{n, 0x00});
    const Digest h1 = ref_hmac(join({tag, m}));
    const Digest d1 = ref_sm3(join({m, tag}));
    std::vector<Digest> d = {d1};
    if (n == 2) {
        d.push_back(ref_sm3(join({bits_of(h1), bits_of(d1)})));
    } else {
        const Digest h2 = ref_hmac(bits_of(d1));
        const Digest d2 = ref_sm3(join({bits_of(h1), bits_of(d1)}));
        const Digest d3 = ref_sm3(join({bits_of(d2), bits_of(h2)}));
        d.push_back(d2);
        d.push_back(d3);
        if (n == 4) {
            const Digest h3 = ref_hmac(bits_of(d2));
            const Digest h4 = ref_hmac(bits_of(d3));
            d.push_back(ref_sm3(join({bits_of(h3), bits_of(d3), bits_of(h4)})));
        }
    }
    Bytes out;
    for (const Digest& x : d) out.insert(out.end(), x.begin(), x.end());
    return out;
}

// Hash_DRBG with SM3 and 440-bit (55-byte) values, big-endian arithmetic modulo 2^440.
constexpr std::size_t kSeed = 55;

void add_into(Bytes& acc, const uint8_t* x, std::size_t n) {
    unsigned carry = 0;
    for (std::size_t i = 0; i < kSeed; ++i) {
        const unsigned xi = i < n ? x[n - 1 - i] : 0u;
        const unsigned s = acc[kSeed - 1 - i] + xi + carry;
        acc[kSeed - 1 - i] = static_cast<uint8_t>(s);
        carry = s >> 8;
    }
}

Bytes ref_df(const Bytes& s) {
    Bytes r;
    for (uint8_t counter = 1; r.size() < kSeed; ++counter) {
        Bytes in = {counter, 0x00, 0x00, 0x01, 0xB8};
        in.insert(in.end(), s.begin(), s.end());
        const Digest d = openssl_sm3(in);
        r.insert(r.end(), d.begin(), d.end());
    }
    r.resize(kSeed);
    return r;
}

struct RefDrbg {
    Bytes v, c, rc = Bytes(kSeed, 0);
    explicit RefDrbg(const Bytes& seed) : v(ref_df(seed)) {
        Bytes in = {0x00};
        in.insert(in.end(), v.begin(), v.end());
        c = ref_df(in);
        rc.back() = 1;
    }
    Bytes generate(uint64_t bits) {
        Bytes out, data = v;
        const uint8_t one = 1;
        while (8 * out.size() < bits) {
            const Digest w = openssl_sm3(data);
            out.insert(out.end(), w.begin(), w.end());
            add_into(data, &one, 1);
        }
        out.resize(static_cast<std::size_t>((bits + 7) / 8));
        if (bits % 8 != 0) out.back() = static_cast<uint8_t>(out.back() & (0xFF << (8 - bits % 8)));
        Bytes in = {0x03};
        in.insert(in.end(), v.begin(), v.end());
        const Digest h = openssl_sm3(in);
        add_into(v, h.data(), h.size());
        add_into(v, c.data(), c.size());
        add_into(v, rc.data(), rc.size());
        add_into(rc, &one, 1);
        return out;
    }
    bool same_state(const drng_state& st) const {
        return std::memcmp(st.V, v.data(), kSeed) == 0 && std::memcmp(st.C, c.data(), kSeed) == 0 &&
               std::memcmp(st.reseed_counter, rc.data(), kSeed) == 0;
    }
};

// The refusals print one line to stderr each; that would drown the
// fuzzer's log, so stderr goes to /dev/null for just those calls.
struct QuietStderr {
    int saved = dup(2);
    QuietStderr() {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 2);
            close(null);
        }
    }
    ~QuietStderr() {
        if (saved >= 0) {
            dup2(saved, 2);
            close(saved);
        }
    }
};

// The input's bit string and a copy whose ignored low bits of the last byte
// are all flipped, which must not change any digest.
uint64_t bit_length(std::size_t bytes, uint8_t p) { return bytes == 0 ? 0 : 8 * uint64_t{bytes} - p % 8; }
Bytes flip_unused(const uint8_t* in, std::size_t bytes, uint64_t bits) {
    Bytes v(in, in + bytes);
    if (bits % 8 != 0) v.back() = static_cast<uint8_t>(v.back() ^ (0xFF >> (bits % 8)));
    return v;
}
bool modelled(std::size_t bytes, uint64_t bits) { return bytes <= kModelBytes || bits % 8 == 0; }

// Exactly ceil(bits / 8) bytes, so that ASan sees any write past the end.
Bytes out_buffer(uint64_t bits) { return Bytes(static_cast<std::size_t>((bits + 7) / 8), 0xA5); }

void check_sm3(const uint8_t* in, std::size_t n, uint8_t p0, uint8_t p1, uint8_t p2) {
    const uint64_t bits = bit_length(n, p0);
    Digest d{}, d2{};
    if (sm3hash(256, in, bits, d.data()) != 0) fail("sm3hash refused 256 bits");
    const Bytes flipped = flip_unused(in, n, bits);
    if (sm3hash(256, flipped.data(), bits, d2.data()) != 0 || d2 != d)
        fail("sm3hash depends on bits past the input length");
    if (modelled(n, bits) && d != ref_sm3(to_bits(in, bits))) fail("sm3hash differs from the reference");
    if (p1 & 0x80) {
        const int other = p2 == 128 ? 0 : 128 + p2;  // anything but 256
        Digest guard;
        guard.fill(0x77);
        int rc;
        {
            QuietStderr quiet;
            rc = sm3hash(other, in, bits, guard.data());
        }
        if (rc != -4) fail("sm3hash accepted a digest length other than 256");
        for (uint8_t b : guard) {
            if (b != 0x77) fail("sm3hash wrote a refused digest");
        }
    }
}

void check_xof(const uint8_t* in, std::size_t n, uint8_t p0, uint8_t p1, uint8_t p2) {
    const uint64_t out_bits = (p0 | uint64_t{p1} << 8) % 4097;
    const uint64_t bits = bit_length(n, p2);
    Bytes out = out_buffer(out_bits), out2 = out_buffer(out_bits);
    if (pseudoXOF(out_bits, in, bits, out.data()) != 0) fail("pseudoXOF failed");
    const Bytes flipped = flip_unused(in, n, bits);
    if (pseudoXOF(out_bits, flipped.data(), bits, out2.data()) != 0 || out2 != out)
        fail("pseudoXOF depends on bits past the input length");
    if (modelled(n, bits) && out != ref_xof(out_bits, to_bits(in, bits))) fail("pseudoXOF differs from the reference");
}

void check_concat(const uint8_t* in, std::size_t n, uint8_t p0, uint8_t p1, uint8_t p2) {
    const uint64_t out_bits = (p2 * 37u) % 4097;
    const std::size_t split = n == 0 ? 0 : (p0 | std::size_t{p1} << 8) % (n + 1);
    Bytes whole = out_buffer(out_bits), parts = out_buffer(out_bits);
    if (pseudoXOF(out_bits, in, 8 * uint64_t{n}, whole.data()) != 0) fail("pseudoXOF failed");
    const Bytes a(in, in + split), b(in + split, in + n);
    tamok::pseudoXOF_concat(out_bits, a.empty() ? nullptr : a.data(), a.size(), b.empty() ? nullptr : b.data(),
                            b.size(), parts.data());
    if (parts != whole) fail("pseudoXOF_concat differs from pseudoXOF of the concatenation");
}

void check_pseudohash(const uint8_t* in, std::size_t n, uint8_t p0, uint8_t p1) {
    const uint64_t bits = bit_length(n, p1);
    if (p0 % 4 == 3) {
        Bytes guard(128, 0x77);
        const int other = 256 * (p0 / 4 % 8);  // 0, 256, ..., 1792 (512, 768 and 1024 are skipped)
        if (other == 512 || other == 768 || other == 1024) return;
        int rc;
        {
            QuietStderr quiet;
            rc = pseudohash(other, in, bits, guard.data());
        }
        if (rc != -4) fail("pseudohash accepted an unsupported length");
        if (guard != Bytes(128, 0x77)) fail("pseudohash wrote a refused digest");
        return;
    }
    const int digest_bits = 512 + 256 * (p0 % 4);
    Bytes out = out_buffer(static_cast<uint64_t>(digest_bits)), out2 = out;
    if (pseudohash(digest_bits, in, bits, out.data()) != 0) fail("pseudohash failed");
    const Bytes flipped = flip_unused(in, n, bits);
    if (pseudohash(digest_bits, flipped.data(), bits, out2.data()) != 0 || out2 != out)
        fail("pseudohash depends on bits past the input length");
    if (modelled(n, bits) && out != ref_pseudohash(digest_bits, to_bits(in, bits)))
        fail("pseudohash differs from the reference");
}

void check_generator(const uint8_t* in, std::size_t n, uint8_t p0) {
    const std::size_t seed_len = p0 < n ? p0 : n;
    const Bytes seed(in, in + seed_len);
    drng_state st;
    std::memset(&st, 0xCC, sizeof st);
    if (init_random_number(&st, seed.empty() ? nullptr : seed.data(), seed.size()) != 0)
        fail("init_random_number failed");
    RefDrbg ref(seed);
    if (!ref.same_state(st)) fail("init_random_number: state differs from the reference");
    in += seed_len;
    n -= seed_len;
    for (int draws = 0; n >= 2 && draws < 16; ++draws, in += 2, n -= 2) {
        const uint64_t bits = (in[0] | uint64_t{in[1]} << 8) % 2049;
        Bytes out = out_buffer(bits);
        if (get_random_number(&st, out.data(), bits) != 0) fail("get_random_number failed");
        if (out != ref.generate(bits)) fail("get_random_number output differs from the reference");
        if (!ref.same_state(st)) fail("get_random_number: state differs from the reference");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const uint8_t op = data[0], p0 = data[1], p1 = data[2], p2 = data[3];
    // An exact-size heap copy: reads past the end are seen by ASan.
    const Bytes in(data + 4, data + size);
    static const uint8_t kNone = 0;
    const uint8_t* p = in.empty() ? &kNone : in.data();
    switch (op % 5) {
        case 0: check_sm3(p, in.size(), p0, p1, p2); break;
        case 1: check_xof(p, in.size(), p0, p1, p2); break;
        case 2: check_concat(p, in.size(), p0, p1, p2); break;
        case 3: check_pseudohash(p, in.size(), p0, p1); break;
        default: check_generator(p, in.size(), p0); break;
    }
    return 0;
}
