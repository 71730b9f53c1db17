// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "cli/commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/armor.h"
#include "cli/failure.h"
#include "cli/files.h"
#include "cli/kat.h"
#include "cli/sets.h"
#include "platform/secure_clear.h"

#ifndef TAMOK_SIGN_VERSION
#define TAMOK_SIGN_VERSION "unknown"
#endif

namespace tamok::cli {
namespace {

// Armored files are at most some 16 KB (a set C secret key); anything much
// longer is not one of ours.
constexpr std::size_t kMaxArmorFileBytes = 64 * 1024;

// A string that holds secret text: its capacity is reserved up front so no
// reallocation leaves a copy, and it is wiped when it goes.
struct SecretText {
    std::string s;
    explicit SecretText(std::size_t capacity) { s.reserve(capacity); }
    ~SecretText() { secure_clear(s.data(), s.size()); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
};

uint64_t length_of(const SetOps& set, Kind kind) {
    switch (kind) {
        case Kind::public_key: return set.pk_bytes;
        case Kind::secret_key: return set.sk_bytes;
        case Kind::signature: return set.sig_bytes;
    }
    return 0;
}

// Room for the longest object of any kind, so that a file of the wrong kind
// is reported as such rather than as too long.
constexpr std::size_t kMaxObjectBytes = std::max({kMaxPkBytes, kMaxSkBytes, kMaxSigBytes});

// An armored key or signature read from a file and checked: its kind is
// the expected one and its length that of its set.
struct Loaded {
    const SetOps* set = nullptr;
    SecretBuffer bytes{kMaxObjectBytes};
};

void load(const std::string& path, Kind expected, Loaded& into) {
    SecretBuffer text(kMaxArmorFileBytes);
    read_small_file(path, text);
    const ArmorResult r = armor_read(text.view(), into.bytes.span());
    if (!r.ok) fail(path + ": " + r.error);
    if (r.header.kind != expected) {
        fail(path + ": a " + std::string(kind_name(r.header.kind)) + ", not a " + std::string(kind_name(expected)));
    }
    into.set = find_set(r.header.set);
    const uint64_t want = length_of(*into.set, expected);
    if (r.length != want) {
        fail(path + ": " + std::to_string(r.length) + " bytes, but a set " + std::string(1, r.header.set) + " " +
             std::string(kind_name(expected)) + " has " + std::to_string(want));
    }
    into.bytes.set_size(r.length);
}

// Wipes a stream that was left unfinished (a failed read): the final calls
// wipe it otherwise.
struct StreamGuard {
    sig_stream st{};
    ~StreamGuard() { secure_clear(st); }
};

int keygen(const Args& a) {
    const SetOps& set = *find_set(a.set);
    SecretBuffer seed(TAMOK_SIGN_SEED_BYTES);
    os_random(seed.span());
    SecretBuffer sk(static_cast<std::size_t>(set.sk_bytes));
    std::vector<uint8_t> pk(static_cast<std::size_t>(set.pk_bytes));
    uint64_t pk_len = 0, sk_len = 0;
    if (set.keygen_from_seed(seed.data(), TAMOK_SIGN_SEED_BYTES, pk.data(), &pk_len, sk.data(), &sk_len) != 0) {
        fail("keygen: key generation failed");
    }

    SecretText sk_text(armor_length(set.letter, Kind::secret_key, static_cast<std::size_t>(sk_len)));
    armor_append(set.letter, Kind::secret_key, {sk.data(), static_cast<std::size_t>(sk_len)}, sk_text.s);
    std::string pk_text;
    armor_append(set.letter, Kind::public_key, {pk.data(), static_cast<std::size_t>(pk_len)}, pk_text);

    // Both files are created before either is written, so a refusal
    // (an existing file without -f) leaves everything as it was.
    NewFile key_file(a.secret_key, 0600, a.force);
    NewFile pub_file(a.public_key, 0644, a.force);
    key_file.write(sk_text.s);
    pub_file.write(pk_text);
    key_file.finish();
    pub_file.finish();
    key_file.install();
    pub_file.install();
    sync_folder_of(a.secret_key);
    sync_folder_of(a.public_key);
    return kExitOk;
}

int sign(const Args& a) {
    Loaded key;
    load(a.secret_key, Kind::secret_key, key);
    const SetOps& set = *key.set;
    const std::string sig_path = a.signature_path();
    MessageFile message(a.message);

    StreamGuard g;
    if (set.sign_init(&g.st, key.bytes.data(), key.bytes.size()) != 0) fail(a.secret_key + ": not a usable secret key");
    message.stream([&](std::span<const uint8_t> chunk) {
        if (set.stream_update(&g.st, chunk.data(), chunk.size()) != 0) fail(display_name(a.message) + ": too long");
    });
    SecretBuffer rnd(TAMOK_SIGN_RND_BYTES);
    os_random(rnd.span());
    std::vector<uint8_t> sig(static_cast<std::size_t>(set.sig_bytes));
    uint64_t sig_len = 0;
    if (set.sign_final(&g.st, key.bytes.data(), key.bytes.size(), rnd.data(), TAMOK_SIGN_RND_BYTES, sig.data(),
                       &sig_len) != 0) {
        fail(display_name(a.message) + ": signing failed");
    }

    std::string text;
    armor_append(set.letter, Kind::signature, {sig.data(), static_cast<std::size_t>(sig_len)}, text);
    NewFile out(sig_path, 0644, /*replace=*/true);
    out.write(text);
    out.finish();
    out.install();
    sync_folder_of(sig_path);
    return kExitOk;
}

int verify(const Args& a) {
    Loaded pub;
    load(a.public_key, Kind::public_key, pub);
    // The message is opened before its signature is read, so that a mistyped
    // FILE is reported as itself rather than as a missing FILE.sig.
    MessageFile message(a.message);
    const std::string sig_path = a.signature_path();
    Loaded sig;
    load(sig_path, Kind::signature, sig);
    const SetOps& set = *pub.set;
    if (sig.set != pub.set) {
        throw Failure(kExitBadSignature, sig_path + ": a set " + std::string(1, sig.set->letter) +
                                             " signature does not verify with the set " +
                                             std::string(1, set.letter) + " public key " + a.public_key);
    }

    StreamGuard g;
    if (set.verify_init(&g.st, pub.bytes.data(), pub.bytes.size()) != 0) fail(a.public_key + ": not a usable public key");
    message.stream([&](std::span<const uint8_t> chunk) {
        if (set.stream_update(&g.st, chunk.data(), chunk.size()) != 0) fail(display_name(a.message) + ": too long");
    });
    if (set.verify_final(&g.st, pub.bytes.data(), pub.bytes.size(), sig.bytes.data(), sig.bytes.size()) != 0) {
        throw Failure(kExitBadSignature, sig_path + ": not a valid signature of " + display_name(a.message) +
                                             " under " + a.public_key);
    }
    if (!a.quiet) {
        if (std::fputs("Signature verified\n", stdout) < 0 || std::fflush(stdout) != 0) {
            fail(std::string("write error on standard output: ") + std::strerror(errno));
        }
    }
    return kExitOk;
}

int print_text(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        fail(std::string("write error on standard output: ") + std::strerror(errno));
    }
    return kExitOk;
}

}  // namespace

int run(std::span<const std::string_view> argv) {
    try {
        const Args a = parse_args(argv);
        switch (a.command) {
            case Command::help: return print_text(usage_text());
            case Command::version: return print_text("tamok-sign " TAMOK_SIGN_VERSION "\n");
            case Command::keygen: return keygen(a);
            case Command::sign: return sign(a);
            case Command::verify: return verify(a);
            case Command::kat: write_kat(*find_set(a.set), a.count, stdout); return kExitOk;
        }
        return kExitError;
    } catch (const Failure& f) {
        std::fprintf(stderr, "tamok-sign: %s\n", f.what());
        return f.status();
    } catch (const std::bad_alloc&) {
        std::fputs("tamok-sign: out of memory\n", stderr);
        return kExitError;
    }
}

}  // namespace tamok::cli
