// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "cli/kat.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cli/failure.h"

namespace tamok::cli {
namespace {

// Writes reproducible known-answer records, all following from one fixed master seed. Two
// generators are in play: a local master, which supplies each record's seed and message, and the
// library's global one, re-seeded per record before key generation and signing draw on it. Each
// record is gathered as text and written before the next begins.
constexpr std::size_t kSeedBytes = 48;
constexpr std::size_t kMessageStep = 33;

void hex_line(std::string& line, const char* name, const uint8_t* p, std::size_t n) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    line.append(name).append(" = ");
    for (std::size_t i = 0; i < n; ++i) {
        line += kHex[p[i] >> 4];
        line += kHex[p[i] & 15];
    }
    line += '\n';
}

}  // namespace

void write_kat(const SetOps& set, unsigned long count, std::FILE* out) {
    drng_state master{};
    uint8_t entropy[kSeedBytes];
    for (std::size_t i = 0; i < kSeedBytes; ++i) entropy[i] = static_cast<uint8_t>(i);
    if (init_random_number(&master, entropy, kSeedBytes) != 0) fail("kat: cannot seed the generator");

    std::string text = "# TAMOK-SIGN set ";
    text += set.letter;
    text += "\n\n";
    std::vector<uint8_t> pk(static_cast<std::size_t>(set.pk_bytes)), sk(static_cast<std::size_t>(set.sk_bytes)), sm, msg;
    for (unsigned long c = 0; c < count; ++c) {
        uint8_t seed[kSeedBytes];
        // Lengths here are in bits: 8 * 48 = 384 for the seed. The seed is drawn before the
        // message, and swapping the two draws would change every record.
        get_random_number(&master, seed, 8 * kSeedBytes);
        const std::size_t mlen = kMessageStep * (c + 1);
        msg.resize(mlen);
        get_random_number(&master, msg.data(), 8 * uint64_t{mlen});

        if (init_random_number(&drng_algorithm, seed, kSeedBytes) != 0) fail("kat: cannot seed the generator");
        uint64_t pk_len = 0, sk_len = 0, sig_len = 0;
        if (set.keygen(pk.data(), &pk_len, sk.data(), &sk_len) != 0) fail("kat: key generation failed");
        // Room for the longest signature plus the message. The message is then copied to sig_len,
        // not sig_bytes, so a shorter signature leaves no gap and smlen counts only bytes in use.
        sm.resize(static_cast<std::size_t>(set.sig_bytes) + mlen);
        if (set.sign(sk.data(), sk_len, msg.data(), mlen, sm.data(), &sig_len) != 0) {
            fail("kat: signing of record " + std::to_string(c) + " failed");
        }
        std::memcpy(sm.data() + sig_len, msg.data(), mlen);
        const std::size_t smlen = static_cast<std::size_t>(sig_len) + mlen;

        text += "count = " + std::to_string(c) + "\n";
        hex_line(text, "seed", seed, kSeedBytes);
        text += "mlen = " + std::to_string(mlen) + "\n";
        hex_line(text, "msg", msg.data(), mlen);
        hex_line(text, "pk", pk.data(), static_cast<std::size_t>(pk_len));
        hex_line(text, "sk", sk.data(), static_cast<std::size_t>(sk_len));
        text += "smlen = " + std::to_string(smlen) + "\n";
        hex_line(text, "sm", sm.data(), smlen);
        text += '\n';
        // A short write ends the loop. The stream's error flag stays set, so the check after the
        // loop reports it.
        if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) break;
        text.clear();
    }
    if (std::fflush(out) != 0 || std::ferror(out)) {
        fail(std::string("write error on standard output: ") + std::strerror(errno));
    }
}

}  // namespace tamok::cli
