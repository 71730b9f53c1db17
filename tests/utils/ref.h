// SPDX-License-Identifier: Apache-2.0 OR MIT
// Test-only references: bit strings as one element per bit, a straightforward
// SM3 that pads at bit level, and OpenSSL's SM3 on whole bytes.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace tamok::test {

using Bits = std::vector<uint8_t>;  // one 0/1 entry per bit
using Bytes = std::vector<uint8_t>;
using Digest = std::array<uint8_t, 32>;

inline Bits to_bits(const uint8_t* p, uint64_t nbits) {
    Bits b;
    for (uint64_t i = 0; i < nbits; ++i) b.push_back(static_cast<uint8_t>((p[i / 8] >> (7 - i % 8)) & 1));
    return b;
}
inline Bits to_bits(const Bytes& v) { return to_bits(v.data(), 8 * v.size()); }

inline void append(Bits& a, const Bits& b) { a.insert(a.end(), b.begin(), b.end()); }

// ceil(n/8) bytes, the low bits of a partial last byte zero.
inline Bytes to_bytes(const Bits& b) {
    Bytes v((b.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (b[i]) v[i / 8] = static_cast<uint8_t>(v[i / 8] | (0x80 >> (i % 8)));
    }
    return v;
}

inline Bytes random_bytes(std::mt19937_64& rng, std::size_t n) {
    Bytes v(n);
    for (auto& x : v) x = static_cast<uint8_t>(rng());
    return v;
}

// SM3 as the standard writes it: pad the bit string (1, zeros, 64-bit length),
// expand W_0..W_67 and W'_0..W'_63 into arrays, shift all eight registers.
inline Digest model_sm3(const Bits& msg) {
    auto rotl = [](uint32_t x, unsigned n) -> uint32_t {
        n %= 32;
        return n == 0 ? x : static_cast<uint32_t>((x << n) | (x >> (32 - n)));
    };
    auto P0 = [&](uint32_t x) { return x ^ rotl(x, 9) ^ rotl(x, 17); };
    auto P1 = [&](uint32_t x) { return x ^ rotl(x, 15) ^ rotl(x, 23); };
    Bits m = msg;
    const uint64_t len = msg.size();
    m.push_back(1);
    while (m.size() % 512 != 448) m.push_back(0);
    for (int i = 63; i >= 0; --i) m.push_back(static_cast<uint8_t>((len >> i) & 1));
    uint32_t v[8] = {0x7380166f, 0x4914b2b9, 0x172442d7, 0xda8a0600,
                     0xa96f30bc, 0x163138aa, 0xe38dee4d, 0xb0fb0e4e};
    for (std::size_t blk = 0; blk < m.size(); blk += 512) {
        uint32_t W[68], W1[64];
        for (int j = 0; j < 16; ++j) {
            uint32_t w = 0;
            for (int k = 0; k < 32; ++k) w = (w << 1) | m[blk + static_cast<std::size_t>(32 * j + k)];
            W[j] = w;
        }
        for (int j = 16; j < 68; ++j)
            W[j] = P1(W[j - 16] ^ W[j - 9] ^ rotl(W[j - 3], 15)) ^ rotl(W[j - 13], 7) ^ W[j - 6];
        for (int j = 0; j < 64; ++j) W1[j] = W[j] ^ W[j + 4];
        uint32_t A = v[0], B = v[1], C = v[2], D = v[3], E = v[4], F = v[5], G = v[6], H = v[7];
        for (int j = 0; j < 64; ++j) {
            const uint32_t T = j < 16 ? 0x79cc4519u : 0x7a879d8au;
            const uint32_t SS1 = rotl(rotl(A, 12) + E + rotl(T, static_cast<unsigned>(j)), 7);
            const uint32_t SS2 = SS1 ^ rotl(A, 12);
            const uint32_t FF = j < 16 ? (A ^ B ^ C) : ((A & B) | (A & C) | (B & C));
            const uint32_t GG = j < 16 ? (E ^ F ^ G) : ((E & F) | (~E & G));
            const uint32_t TT1 = FF + D + SS2 + W1[j];
            const uint32_t TT2 = GG + H + SS1 + W[j];
            D = C;
            C = rotl(B, 9);
            B = A;
            A = TT1;
            H = G;
            G = rotl(F, 19);
            F = E;
            E = P0(TT2);
        }
        v[0] ^= A, v[1] ^= B, v[2] ^= C, v[3] ^= D, v[4] ^= E, v[5] ^= F, v[6] ^= G, v[7] ^= H;
    }
    Digest d{};
    for (int i = 0; i < 32; ++i) d[static_cast<std::size_t>(i)] = static_cast<uint8_t>(v[i / 4] >> (24 - 8 * (i % 4)));
    return d;
}

inline Digest openssl_sm3(const uint8_t* p, std::size_t n) {
    Digest d{};
    unsigned int len = 0;
    EVP_Digest(p, n, d.data(), &len, EVP_sm3(), nullptr);
    return d;
}
inline Digest openssl_sm3(const Bytes& v) { return openssl_sm3(v.data(), v.size()); }

inline Bytes hex(const char* s) {
    Bytes v;
    for (; s[0] != 0 && s[1] != 0; s += 2) {
        auto nib = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
        v.push_back(static_cast<uint8_t>(nib(s[0]) * 16 + nib(s[1])));
    }
    return v;
}

}  // namespace tamok::test

#include <string_view>

namespace tamok::test {

// Length of the report "<head><decimal line>. \n" at the start of s, or 0.
inline std::size_t report_length(std::string_view s, std::string_view head) {
    if (s.substr(0, head.size()) != head) return 0;
    std::size_t i = head.size();
    const std::size_t digits = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == digits || s.substr(i, 3) != ". \n") return 0;
    return i + 3;
}

// s is exactly the given sequence of reports.
inline bool is_reports(std::string_view s, std::initializer_list<std::string_view> heads) {
    for (std::string_view h : heads) {
        const std::size_t n = report_length(s, h);
        if (n == 0) return false;
        s.remove_prefix(n);
    }
    return s.empty();
}

}  // namespace tamok::test
