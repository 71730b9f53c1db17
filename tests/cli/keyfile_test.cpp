// SPDX-License-Identifier: Apache-2.0 OR MIT
// Key ids and secret key files: the id of both halves of a pair, the public
// key made again from the secret key, and the seed file layouts under every
// change an attacker or a damaged disk could make. The passphrase cases use
// Argon2id at its lowest limits (the reader takes them from the file), so
// that each costs microseconds instead of a second.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/failure.h"
#include "cli/keyfile.h"
#include "cli/keyid.h"
#include "cli/sets.h"

namespace tamok::cli {
namespace {

// Checks the key id, public key recovery and seed file code against pairs made from fixed seeds,
// so each run sees the same keys. Seeds flow through pair_of to a key pair and through encode to
// file bytes; open_error feeds those bytes and a piped passphrase to open_secret_key and turns the
// outcome into a string. The tests then compare the opened key with the pair, or the string with
// the expected message. The helpers share no mutable state, so the tests can run in any order.
constexpr KdfLimits kCheap{1, 8};  // 1 pass, 8 KiB: Argon2id's minimum

std::vector<uint8_t> seed_of(uint8_t x) {
    std::vector<uint8_t> s(TAMOK_SIGN_SEED_BYTES);
    // The sum wraps modulo 256: with x = 5 the bytes run 5, 12, 19, and index 36 gives 257, stored
    // as 1.
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint8_t>(x + 7 * i);
    return s;
}

struct Pair {
    std::vector<uint8_t> pk, sk;
};

Pair pair_of(const SetOps& set, const std::vector<uint8_t>& seed) {
    // keygen_from_seed writes through raw pointers, so both buffers need their full size for the
    // set beforehand.
    Pair p{std::vector<uint8_t>(set.pk_bytes), std::vector<uint8_t>(set.sk_bytes)};
    uint64_t pl = 0, sl = 0;
    EXPECT_EQ(set.keygen_from_seed(seed.data(), seed.size(), p.pk.data(), &pl, p.sk.data(), &sl), 0);
    return p;
}

// A descriptor from which the passphrase line can be read.
class PassFd {
public:
    explicit PassFd(const std::string& line) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        // The whole line is written before anyone reads, so it must fit in the pipe's buffer or
        // this call would block. Closing the write end afterwards gives the reader an end of file,
        // which lets the cases with an empty line finish instead of waiting.
        EXPECT_EQ(::write(fds[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
        ::close(fds[1]);
        fd_ = fds[0];
    }
    ~PassFd() { ::close(fd_); }
    // Hands out the descriptor without giving up ownership: the destructor closes it, so this
    // object must outlive the read.
    PassphraseSource source() const { return {fd_}; }

private:
    int fd_ = -1;
};

std::vector<uint8_t> encode(const SetOps& set, const std::vector<uint8_t>& seed, const char* passphrase) {
    const KeyId id = key_id_of_public_key(pair_of(set, seed).pk);
    // Sized for the larger, encrypted layout and cut to the returned length below, so one buffer
    // serves both layouts.
    std::vector<uint8_t> out(kSeedKeyEncryptedBytes);
    std::size_t n = 0;
    if (passphrase) {
        // The newline ends the line as typed input would; it is not part of the passphrase.
        PassFd fd(std::string(passphrase) + "\n");
        Passphrase p;
        read_passphrase(fd.source(), "", false, p);
        n = seed_key_encode(set.letter, id, seed, &p, kCheap, out);
    } else {
        n = seed_key_encode(set.letter, id, seed, nullptr, kCheap, out);
    }
    out.resize(n);
    return out;
}

// open_secret_key's Failure text, or "" if it opened.
std::string open_error(const SetOps& set, const std::vector<uint8_t>& bytes, const std::string& passphrase_line,
                       std::vector<uint8_t>* sk = nullptr) {
    PassFd fd(passphrase_line);
    std::vector<uint8_t> out(set.sk_bytes);
    try {
        open_secret_key(set, bytes, "k.key", fd.source(), out);
    } catch (const Failure& f) {
        // Every refusal must carry kExitError as well as its text. Exceptions of other types are
        // not caught here and so fail the test.
        EXPECT_EQ(f.status(), kExitError);
        return f.what();
    }
    // Written only on success, so after a refusal the caller's vector keeps its earlier contents.
    if (sk) *sk = out;
    return "";
}

TEST(KeyId, BothHalvesOfAPairHaveTheSameId) {
    for (const char letter : {'A', 'B', 'C'}) {
        const SetOps& set = *find_set(letter);
        const Pair p = pair_of(set, seed_of(static_cast<uint8_t>(letter)));
        const KeyId id = key_id_of_public_key(p.pk);
        EXPECT_EQ(key_id_of_secret_key(p.sk), id) << letter;
        const std::string hex = key_id_hex(id);
        ASSERT_EQ(hex.size(), 16u);
        EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
        // The parser returns an optional, so a failed parse compares unequal to the id.
        EXPECT_EQ(key_id_parse(hex), id);
        // Another key has another id.
        EXPECT_NE(key_id_of_public_key(pair_of(set, seed_of(1)).pk), id) << letter;
    }
    // Lower case is accepted on input, while output is upper case.
    EXPECT_EQ(key_id_hex(*key_id_parse("0123456789abcdef")), "0123456789ABCDEF");
    // In turn: empty, 15 digits, 17 digits, a non-hex last digit, and a 0x prefix within the right
    // length of 16.
    for (const char* bad : {"", "0123456789ABCDE", "0123456789ABCDEF0", "0123456789ABCDEG", "0x23456789ABCDEF"}) {
        EXPECT_FALSE(key_id_parse(bad).has_value()) << bad;
    }
}

TEST(KeyFile, PublicKeyIsMadeAgainOnlyFromAGenuineKey) {
    for (const char letter : {'A', 'B', 'C'}) {
        const SetOps& set = *find_set(letter);
        Pair p = pair_of(set, seed_of(3));
        std::vector<uint8_t> pk(set.pk_bytes);
        ASSERT_TRUE(public_key_of(set, p.sk, pk)) << letter;
        EXPECT_EQ(pk, p.pk) << letter;
        p.sk[kSecretKeyTrOffset] ^= 1;  // a tr that is not the public key's digest
        EXPECT_FALSE(public_key_of(set, p.sk, pk)) << letter;
    }
}

TEST(KeyFile, SeedFilesOpenToTheKeyTheSeedMakes) {
    for (const char letter : {'A', 'B', 'C'}) {
        const SetOps& set = *find_set(letter);
        const std::vector<uint8_t> seed = seed_of(9);
        const Pair p = pair_of(set, seed);
        const std::vector<uint8_t> locked = encode(set, seed, "correct horse");
        const std::vector<uint8_t> plain = encode(set, seed, nullptr);
        ASSERT_EQ(locked.size(), kSeedKeyEncryptedBytes);
        ASSERT_EQ(plain.size(), kSeedKeyPlainBytes);
        EXPECT_EQ(locked[0], 1);  // the version comes first
        std::vector<uint8_t> sk;
        EXPECT_EQ(open_error(set, locked, "correct horse\n", &sk), "") << letter;
        EXPECT_EQ(sk, p.sk) << letter;
        // Cleared so that a key left by the previous opening cannot satisfy the next comparison.
        sk.clear();
        // The passphrase stops before the carriage return and newline, and what follows in the
        // stream is ignored.
        EXPECT_EQ(open_error(set, locked, "correct horse\r\nrest of the stream", &sk), "") << letter;
        EXPECT_EQ(sk, p.sk) << letter;
        sk.clear();
        EXPECT_EQ(open_error(set, plain, "", &sk), "") << letter;  // no passphrase read
        EXPECT_EQ(sk, p.sk) << letter;
        // An expanded key (older files) is taken as it is.
        sk.clear();
        EXPECT_EQ(open_error(set, p.sk, "", &sk), "") << letter;
        EXPECT_EQ(sk, p.sk) << letter;
        // No passphrase source is passed, so the id of a locked file can be read without unlocking
        // it.
        EXPECT_EQ(stored_key_id(set, locked), key_id_of_public_key(p.pk));
        EXPECT_EQ(stored_key_id(set, p.sk), key_id_of_public_key(p.pk));
    }
}

TEST(KeyFile, RefusesEveryChangeWithTheReason) {
    const SetOps& b = *find_set('B');
    const std::vector<uint8_t> seed = seed_of(5);
    const std::vector<uint8_t> locked = encode(b, seed, "pw");
    const std::vector<uint8_t> plain = encode(b, seed, nullptr);
    // A wrong passphrase and altered bytes share one message, so these cases cannot tell which of
    // the two was detected.
    const std::string wrong = "k.key: wrong passphrase or damaged key file";
    // Takes the vector by value, leaving the original intact for the next case. The XOR sets exact
    // values: version 1 ^ 3 gives 2, and protection 1 ^ 6 gives the 7 quoted in the message.
    auto changed = [](std::vector<uint8_t> v, std::size_t at, uint8_t x) {
        v[at] ^= x;
        return v;
    };
    auto limits = [&](uint32_t passes, uint32_t kib) {
        std::vector<uint8_t> v = locked;
        for (std::size_t i = 0; i < 4; ++i) {
            // Both limits are stored big-endian, passes at bytes 10 to 13 and KiB at 14 to 17. For
            // example, 1048577 KiB becomes 00 10 00 01.
            v[10 + i] = static_cast<uint8_t>(passes >> (24 - 8 * i));
            v[14 + i] = static_cast<uint8_t>(kib >> (24 - 8 * i));
        }
        return v;
    };
    struct Case {
        const char* name;
        const SetOps* set;
        std::vector<uint8_t> bytes;
        std::string passphrase;
        std::string error;  // part of the message
    };
    // The expected texts spell out 11 passes and 1048577 KiB, so a change to kKdfMaxPasses or
    // kKdfMaxMemoryKib needs new texts here. Limit checks must come before the passphrase is read:
    // the 4 GiB case supplies none, and would otherwise report an empty passphrase.
    std::vector<Case> cases = {
        {"wrong passphrase", &b, locked, "pW\n", wrong},
        {"passphrase with a trailing space", &b, locked, "pw \n", wrong},
        {"empty passphrase", &b, locked, "\n", "k.key: the passphrase is empty"},
        {"no passphrase at all", &b, locked, "", "k.key: the passphrase is empty"},
        {"key id changed", &b, changed(locked, 2, 1), "pw\n", wrong},
        {"another set's armor", find_set('A'), locked, "pw\n", wrong},
        {"truncated", &b, std::vector<uint8_t>(locked.begin(), locked.end() - 1), "pw\n", wrong},
        {"one byte more", &b, [&] { auto v = locked; v.push_back(0); return v; }(), "pw\n", wrong},
        {"version 2", &b, changed(locked, 0, 3), "pw\n", "version 2, which this version of tamok-sign does not read"},
        {"unknown protection", &b, changed(locked, 1, 6), "pw\n", "protected in a way (7)"},
        {"no passes", &b, limits(0, 8), "pw\n", "limits of 0 passes and 8 KiB are out of bounds"},
        {"absurd passes", &b, limits(1000000, 8), "pw\n", "asks for more passes than allowed"},
        {"one pass more than allowed", &b, limits(kKdfMaxPasses + 1, 8), "pw\n",
         "k.key: the key file asks for more passes than allowed (Argon2id with 11 passes, at most 10)"},
        {"too little memory", &b, limits(1, 4), "pw\n", "out of bounds"},
        {"absurd memory", &b, limits(1, 0xffffffff), "pw\n", "the key file asks for more memory than allowed"},
        {"1 KiB more than allowed", &b, limits(1, kKdfMaxMemoryKib + 1), "pw\n",
         "k.key: the key file asks for more memory than allowed (Argon2id with 1048577 KiB, at most 1048576 KiB)"},
        // Refused before the passphrase is read: no passphrase is given.
        {"4 GiB without a passphrase", &b, limits(3, 4u << 20), "", "the key file asks for more memory than allowed"},
        {"plain seed changed", &b, changed(plain, 40, 1), "", "damaged key file (its seed does not give its key id)"},
        {"plain file truncated", &b, std::vector<uint8_t>(plain.begin(), plain.end() - 1), "", "damaged key file"},
        {"too short for a layout", &b, std::vector<uint8_t>(5, 1), "", "5 bytes, not a set B secret key"},
    };
    // Each byte group after the parameters: salt, nonce, ciphertext, tag.
    for (const std::size_t at : {18u, 33u, 34u, 57u, 58u, 121u, 122u, 137u}) {
        // The offsets are the first and last byte of each group: 16 of salt from 18, 24 of nonce
        // from 34, 64 of ciphertext from 58 and 16 of tag from 122, ending at byte 137.
        cases.push_back({"byte changed", &b, changed(locked, at, 0x80), "pw\n", wrong});
    }
    for (const Case& c : cases) {
        const std::string e = open_error(*c.set, c.bytes, c.passphrase);
        // A file that opens yields an empty string, in which no expected text is found, so the
        // case fails. An empty expected text would match anything, so each case needs a real one.
        EXPECT_NE(e.find(c.error), std::string::npos) << c.name << ": got '" << e << "'";
    }
}

TEST(KeyFile, KeygenLimitsAreAtLeastModerate) {
    EXPECT_GE(kKdfModerate.passes, 3u);
    // The unit is KiB, so the floor is 262144 KiB, or 256 MiB.
    EXPECT_GE(kKdfModerate.memory_kib, 256u * 1024);
}

}  // namespace
}  // namespace tamok::cli
