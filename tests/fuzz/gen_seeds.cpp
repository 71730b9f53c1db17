// SPDX-License-Identifier: Apache-2.0 OR MIT
// Writes the seed corpus: fuzz_gen_seeds DIR creates DIR/<target>/<seed> for
// every fuzz target. The triples are the known ones (known.h), so a harness
// recognises them; the committed corpus under tests/fuzz/corpus is this
// program's output, and `fuzz_gen_seeds --check DIR` confirms that it still is.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>

#include "tests/fuzz/known.h"

#if TAMOK_FUZZ_PROVIDER
#include "provider/prov.h"
#endif
#if TAMOK_FUZZ_ARMOR
#include "cli/armor.h"
#endif
#if TAMOK_FUZZ_KEYFORM
#include "keyform/keyform.h"
#endif

using namespace tamok::fuzz;
namespace fs = std::filesystem;

namespace {

// Builds every seed in memory, as a few header bytes a harness parses followed by known keys,
// signatures and messages or short literals, and passes each one to put. This flag decides whether
// put writes the file or compares it with the one on disk, so main sets it before the first seed.
// In check mode a mismatch is only counted and the run goes on; main turns the count into the exit
// status. Files in the directory that no put call names are not looked at.
bool g_check = false;
int g_mismatches = 0;

// A braced part such as {s} is a list of byte values, not a length: with s = 2 it adds the single
// byte 2.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes r;
    for (const Bytes& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
}

void put(const fs::path& dir, const std::string& target, const std::string& name, const Bytes& content) {
    const fs::path file = dir / target / name;
    if (g_check) {
        std::ifstream in(file, std::ios::binary);
        const Bytes have((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The buffer iterators do not touch the stream's state, so after a successful open it is
        // still good, even for an empty file. A failed open sets failbit without eofbit and lands
        // here.
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "missing: %s\n", file.c_str());
            ++g_mismatches;
        } else if (have != content) {
            std::fprintf(stderr, "differs: %s\n", file.c_str());
            ++g_mismatches;
        }
        return;
    }
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(content.data()),
                                                static_cast<std::streamsize>(content.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0) g_check = true;
    if (argc != 2 && !g_check) {
        std::fprintf(stderr, "usage: %s [--check] DIR\n", argv[0]);
        return 2;
    }
    const fs::path dir = argv[argc - 1];
    for (int i = 0; i < 3; ++i) {
        const Set& set = set_at(i);
        const auto s = static_cast<uint8_t>(i);
        const std::string n(1, set.name);
        const auto& ts = known(set);
        for (int j = 0; j < kTriplesPerSet; ++j) {
            const Triple& t = ts[static_cast<std::size_t>(j)];
            const std::string tj = n + "-triple" + std::to_string(j);
            put(dir, "fuzz_forgery", tj, cat({{s}, t.pk, t.sig, t.msg}));
            put(dir, "fuzz_hint", tj, cat({{static_cast<uint8_t>(s + 3 * j)},
                                          Bytes(t.sig.begin() + static_cast<long>(set.sig_h), t.sig.end())}));
        }
        const Triple& t = ts[0];
        put(dir, "fuzz_prepared", n + "-triple0", cat({{s, 0, 0}, t.pk, t.sig, t.msg}));
        put(dir, "fuzz_prepared", n + "-sign-triple1", cat({{s, 2 + 4, 1}, ts[1].pk, ts[1].sig, ts[1].msg}));
        put(dir, "fuzz_stream", n + "-triple1", cat({{s, 0, 3, 10, 128, 250}, ts[1].pk, ts[1].sig, ts[1].msg}));
        put(dir, "fuzz_stream", n + "-sign-triple1",
            cat({{s, 1 + 4 + 8, 4, 0, 0, 77, 255}, ts[1].pk, ts[1].sig, ts[1].msg}));
        // Header-only inputs are all-zero keys and signatures (zero z passes the bound).
        put(dir, "fuzz_verify", n + "-zero", {s, 0, 0, 0});
        put(dir, "fuzz_verify", n + "-wrong-lengths", {s, 3, 0xFF, 0x01});
        put(dir, "fuzz_verify", n + "-long-message", {s, 4, 0, 0});
        put(dir, "fuzz_verify", n + "-null-message", {s, 8, 0, 0});
        put(dir, "fuzz_verify", n + "-triple0", cat({{s, 0, 0, 0}, t.pk, t.sig, t.msg}));
        put(dir, "fuzz_sign", n + "-known-key", cat({{s, 0}, t.sk, t.msg}));
        put(dir, "fuzz_sign", n + "-zero-key", {s, 0, 0});
        put(dir, "fuzz_sign", n + "-short-key", {s, 2, 0xF0});
        put(dir, "fuzz_sign", n + "-keygen", {s, 1, 16, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                              'm', 's', 'g'});
    }
#if TAMOK_FUZZ_ARMOR
    // Armors of the known keys and signatures; malformed variants come from mutation.
    for (int i = 0; i < 3; ++i) {
        const Set& set = set_at(i);
        const Triple& t = known(set)[0];
        const char up = static_cast<char>(set.name - 'a' + 'A');
        using tamok::cli::Kind;
        for (auto [kind, bytes, what] : {std::tuple{Kind::public_key, &t.pk, "pk"},
                                         std::tuple{Kind::signature, &t.sig, "sig"}}) {
            std::string text;
            tamok::cli::armor_append(up, kind, *bytes, text);
            const auto cap = static_cast<uint16_t>(bytes->size());
            Bytes in = {0, static_cast<uint8_t>(cap), static_cast<uint8_t>(cap >> 8)};
            in.insert(in.end(), text.begin(), text.end());
            put(dir, "fuzz_armor", std::string(1, set.name) + "-" + what, in);
        }
    }
    {
        // Header lines and what the reader forgives: set B's public key with
        // its Key-ID and a Comment, CRLF line ends and a leading blank line.
        const Triple& t = known(set_at(1))[0];
        std::string text;
        const tamok::cli::ArmorFields fields{tamok::cli::key_id_of_public_key(t.pk), std::nullopt, std::nullopt};
        tamok::cli::armor_append('B', tamok::cli::Kind::public_key, t.pk, text, fields);
        text.insert(text.find("\n\n") + 1, "Comment: a seed\n");
        std::string crlf = "\r\n";
        for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        const auto cap = static_cast<uint16_t>(t.pk.size());
        Bytes in = {0, static_cast<uint8_t>(cap), static_cast<uint8_t>(cap >> 8)};
        in.insert(in.end(), crlf.begin(), crlf.end());
        put(dir, "fuzz_armor", "b-pk-headers", in);
    }
    put(dir, "fuzz_armor", "round-trip", {1, 0, 2, 'p', 'a', 'y', 'l', 'o', 'a', 'd'});
#endif
#if TAMOK_FUZZ_PROVIDER
    // Each set's SubjectPublicKeyInfo and PrivateKeyInfo of a fixed seed,
    // for each mode, and as PEM; broken forms come from mutation.
    for (std::size_t i = 0; i < tamok::prov::kAlgorithms; ++i) {
        tamok::prov::Key* k = tamok::prov::key_new(nullptr, &tamok::prov::kAlgorithmTable[i]);
        Bytes seed(64);
        for (std::size_t j = 0; j < seed.size(); ++j) seed[j] = static_cast<uint8_t>(j * 3 + i);
        Bytes spki, pki;
        if (k == nullptr || !tamok::prov::key_set_seed(k, seed.data(), seed.size()) || !tamok::prov::spki_der(*k, spki) ||
            !tamok::prov::pki_der(*k, pki)) {
            std::fprintf(stderr, "provider seeds: no key of set %zu\n", i);
            return 1;
        }
        tamok::prov::key_free(k);
        const std::string n(1, static_cast<char>('a' + i));
        const auto m = static_cast<uint8_t>(3 * i);
        put(dir, "fuzz_provider", n + "-spki", cat({{0}, spki}));
        put(dir, "fuzz_provider", n + "-pki", cat({{0}, pki}));
        put(dir, "fuzz_provider", n + "-spki-direct", cat({{static_cast<uint8_t>(m + 1)}, spki}));
        put(dir, "fuzz_provider", n + "-pki-direct", cat({{static_cast<uint8_t>(m + 2)}, pki}));
        if (i == 1) {
            static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            std::string b64;
            for (std::size_t j = 0; j < pki.size(); j += 3) {
                const uint32_t v = static_cast<uint32_t>(pki[j]) << 16 |
                                   (j + 1 < pki.size() ? static_cast<uint32_t>(pki[j + 1]) << 8 : 0u) |
                                   (j + 2 < pki.size() ? static_cast<uint32_t>(pki[j + 2]) : 0u);
                b64 += kB64[v >> 18];
                b64 += kB64[(v >> 12) & 63];
                b64 += j + 1 < pki.size() ? kB64[(v >> 6) & 63] : '=';
                b64 += j + 2 < pki.size() ? kB64[v & 63] : '=';
                if ((b64.size() + 1) % 65 == 0) b64 += '\n';
            }
            const std::string text = "-----BEGIN PRIVATE KEY-----\n" + b64 + "\n-----END PRIVATE KEY-----\n";
            put(dir, "fuzz_provider", "b-pki-pem", cat({{0}, Bytes(text.begin(), text.end())}));
        }
    }
#endif
#if TAMOK_FUZZ_KEYFORM
    // Each set's SubjectPublicKeyInfo (of its known public key) and
    // PrivateKeyInfo (of a fixed seed), as DER and, for set B, as PEM.
    for (int i = 0; i < 3; ++i) {
        const Set& set = set_at(i);
        const char up = static_cast<char>(set.name - 'a' + 'A');
        Bytes seed(64);
        for (std::size_t j = 0; j < seed.size(); ++j) seed[j] = static_cast<uint8_t>(j * 5 + static_cast<std::size_t>(i));
        std::string spki, pki;
        tamok::keyform::spki_der_append(up, known(set)[0].pk, spki);
        tamok::keyform::pkcs8_der_append(up, seed, pki);
        const std::string n(1, set.name);
        put(dir, "fuzz_keyform", n + "-spki", cat({{0}, Bytes(spki.begin(), spki.end())}));
        put(dir, "fuzz_keyform", n + "-pki", cat({{1}, Bytes(pki.begin(), pki.end())}));
        if (i == 1) {
            std::string pem;
            tamok::keyform::pem_append(tamok::keyform::Label::private_key,
                                       Bytes(pki.begin(), pki.end()), pem);
            put(dir, "fuzz_keyform", n + "-pki-pem", cat({{2}, Bytes(pem.begin(), pem.end())}));
            pem.clear();
            tamok::keyform::pem_append(tamok::keyform::Label::public_key, Bytes(spki.begin(), spki.end()), pem);
            put(dir, "fuzz_keyform", n + "-spki-pem", cat({{2}, Bytes(pem.begin(), pem.end())}));
        }
    }
#endif
    const Bytes text = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p'};
    put(dir, "fuzz_hash", "sm3", cat({{0, 3, 0, 0}, text}));
    put(dir, "fuzz_hash", "sm3-refused", cat({{0, 0, 0x80, 5}, text}));
    put(dir, "fuzz_hash", "xof", cat({{1, 0x01, 0x03, 5}, text}));
    put(dir, "fuzz_hash", "concat", cat({{2, 7, 0, 9}, text}));
    put(dir, "fuzz_hash", "pseudohash-512", cat({{3, 0, 1, 0}, text}));
    put(dir, "fuzz_hash", "pseudohash-1024", cat({{3, 2, 0, 0}, text}));
    put(dir, "fuzz_hash", "pseudohash-refused", cat({{3, 3, 0, 0}, text}));
    put(dir, "fuzz_hash", "generator", cat({{4, 8, 0, 0}, text, {0x00, 0x02, 0x07, 0x00, 0x01, 0x01}}));
    if (g_check && g_mismatches != 0) {
        std::fprintf(stderr, "%d seed file(s) are not what fuzz_gen_seeds writes\n", g_mismatches);
        return 1;
    }
    return 0;
}
