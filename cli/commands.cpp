// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "cli/commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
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
#include "cli/keyfile.h"
#include "cli/keyid.h"
#include "cli/locked.h"
#include "cli/passphrase.h"
#include "cli/secmem.h"
#include "cli/sets.h"
#include "keyform/keyform.h"
#include "platform/secure_clear.h"

#ifndef TAMOK_SIGN_VERSION
#define TAMOK_SIGN_VERSION "unknown"
#endif

namespace tamok::cli {
namespace {

// Armored files are at most some 16 KB (a set C secret key as older
// versions wrote it); anything much longer is not one of ours.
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
        case Kind::signature:
        case Kind::trusted_comment: return set.sig_bytes;
    }
    return 0;
}

// Room for the longest object of any kind, so that a file of the wrong kind
// is reported as such rather than as too long.
constexpr std::size_t kMaxObjectBytes = std::max({kMaxPkBytes, kMaxSkBytes, kMaxSigBytes});

// An armored key or signature read from a file and checked: its kind is
// the expected one and, for public keys and signatures, its length that of
// its set (a secret key file has one of several layouts, see keyfile.h).
struct Loaded {
    const SetOps* set = nullptr;
    SecretBuffer bytes{kMaxObjectBytes};
    std::optional<KeyId> header_id;  // the Key-ID line
    std::size_t header_id_line = 0;
    // A signature's trusted comment and its signature (the block after it).
    std::optional<std::string> trusted_comment;
    std::vector<uint8_t> comment_signature;
    // A PKCS#8 file: bytes holds its seed, included_pk its own public key
    // (version 1), if it has one.
    bool pkcs8 = false;
    std::vector<uint8_t> included_pk;
    std::span<const uint8_t> span() const { return {bytes.data(), bytes.size()}; }
};

// Reads standard input whole into out (a signature given as -x -).
void read_stdin(SecretBuffer& out) {
    std::size_t n = 0;
    for (;;) {
        if (n == out.capacity()) fail("standard input: too large for a TAMOK-SIGN signature file");
        const ssize_t got = ::read(STDIN_FILENO, out.data() + n, out.capacity() - n);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail(std::string("standard input: read error: ") + std::strerror(errno));
        if (got == 0) break;
        n += static_cast<std::size_t>(got);
    }
    out.set_size(n);
}

// The TRUSTED COMMENT block that may follow a signature (rest, from line
// first_line on): its text and signature into `into`, checked as the first
// block is. Nothing but blank lines after the signature is none.
void load_trusted_comment(const std::string& name, std::string_view rest, std::size_t first_line, Loaded& into) {
    if (rest.find_first_not_of(" \t\r\n") == std::string_view::npos) return;
    into.comment_signature.resize(into.set->sig_bytes + 1);
    const ArmorResult r = armor_read(rest, into.comment_signature, nullptr, first_line);
    if (!r.ok) fail(name + ": " + r.error);
    if (r.header.kind != Kind::trusted_comment || r.header.set != into.set->letter) {
        fail(name + ": line " + std::to_string(first_line) + ": a set " + std::string(1, r.header.set) + " " +
             std::string(kind_name(r.header.kind)) + " after the set " + std::string(1, into.set->letter) +
             " signature, where only its trusted comment may be");
    }
    if (r.length != into.set->sig_bytes) {
        fail(name + ": " + std::to_string(r.length) + " bytes in the trusted comment's signature, but a set " +
             std::string(1, r.header.set) + " signature has " + std::to_string(into.set->sig_bytes));
    }
    into.comment_signature.resize(r.length);
    into.trusted_comment = r.trusted_comment;
}

// A standard key file (PEM of SubjectPublicKeyInfo or PKCS#8, as OpenSSL
// writes them) in text, read into `into` as the tool's own key would be: a
// public key's bytes, or a PKCS#8 key's seed.
void load_standard(const std::string& name, std::string_view text, keyform::Label label, Kind expected,
                   Loaded& into) {
    const bool secret = expected == Kind::secret_key;
    if (label == keyform::Label::encrypted_private_key && secret) {
        fail(name + ": an encrypted PKCS#8 key, which tamok-sign cannot decrypt (PBES2); decrypt it with openssl "
                    "pkcs8 -provider tamok -provider default -in FILE -out PLAIN, to a file only you may read");
    }
    const keyform::Label want = secret ? keyform::Label::private_key : keyform::Label::public_key;
    if (label != want || (expected != Kind::public_key && !secret)) {
        fail(name + ": a " + std::string(keyform::label_text(label)) + " PEM file, not a " +
             std::string(kind_name(expected)));
    }
    SecretBuffer der(kMaxObjectBytes);
    const keyform::PemResult pem = keyform::pem_read(text, der.span());
    if (!pem.error.empty()) fail(name + ": " + pem.error);
    const std::span<const uint8_t> bytes{der.data(), pem.length};
    const keyform::Parsed p = secret ? keyform::pkcs8_read(bytes) : keyform::spki_read(bytes);
    if (!p.ok()) fail(name + ": " + p.error);
    into.set = find_set(p.set);
    std::copy(p.key.begin(), p.key.end(), into.bytes.data());
    into.bytes.set_size(p.key.size());
    into.pkcs8 = secret;
    into.included_pk.assign(p.public_key.begin(), p.public_key.end());
}

// Reads and checks the file; a secret key only from a file no one else may
// read or write. Returns where the file is (for check_distinct).
Place load(const std::string& path, Kind expected, Loaded& into) {
    SecretBuffer text(kMaxArmorFileBytes);
    Place place{path, std::nullopt, std::nullopt};
    if (path == "-") {
        read_stdin(text);
    } else {
        place = read_small_file(path, text, expected == Kind::secret_key);
    }
    const std::string name = display_name(path);
    keyform::Label label{};
    if (expected != Kind::signature && keyform::is_pem(text.view(), &label)) {
        load_standard(name, text.view(), label, expected, into);
        return place;
    }
    std::string_view rest;
    const ArmorResult r = armor_read(text.view(), into.bytes.span(), expected == Kind::signature ? &rest : nullptr);
    if (!r.ok) fail(name + ": " + r.error);
    if (r.header.kind != expected) {
        fail(name + ": a " + std::string(kind_name(r.header.kind)) + ", not a " + std::string(kind_name(expected)));
    }
    into.set = find_set(r.header.set);
    into.bytes.set_size(r.length);
    into.header_id = r.key_id;
    into.header_id_line = r.key_id_line;
    if (expected == Kind::secret_key) return place;
    const uint64_t want = length_of(*into.set, expected);
    if (r.length != want) {
        fail(name + ": " + std::to_string(r.length) + " bytes, but a set " + std::string(1, r.header.set) + " " +
             std::string(kind_name(expected)) + " has " + std::to_string(want));
    }
    if (expected == Kind::signature) load_trusted_comment(name, rest, r.end_line + 1, into);
    return place;
}

// Whether the secret key in the file sec is the one of the public key in
// the file pub. For an expanded key: its tr is the digest of that public
// key. A seed file (under a passphrase that is not at hand here) records
// its key id, which must be the public key's.
bool belongs_together(const std::string& pub, const std::string& sec) {
    try {
        Loaded p, s;
        load(pub, Kind::public_key, p);
        load(sec, Kind::secret_key, s);
        if (p.set != s.set) return false;
        if (s.bytes.size() != p.set->sk_bytes) {
            const std::optional<KeyId> id = stored_key_id(*s.set, s.span());
            return id && *id == key_id_of_public_key(p.span());
        }
        std::vector<uint8_t> from_secret(p.set->pk_bytes);
        uint64_t len = 0;
        return p.set->public_key_from_secret(s.bytes.data(), s.bytes.size(), from_secret.data(), &len) == 0 &&
               len == p.bytes.size() && std::equal(from_secret.begin(), from_secret.end(), p.bytes.data());
    } catch (const Failure&) {
        return false;
    }
}

// The secret key's folder and file are checked before the journal beside
// the key is obeyed or the key is read: someone else who may write them
// may have put a key or a journal of hers in place.
void recover_secret_key(const std::string& key) {
    check_key_place(key);
    recover_key(key, belongs_together);
}

// A Key-ID line that is not the id of the key in the file makes the file malformed.
void check_header_id(const std::string& path, const Loaded& file, const KeyId& actual) {
    if (file.header_id && *file.header_id != actual) {
        fail(path + ": the Key-ID line (line " + std::to_string(file.header_id_line) + ") says " +
             key_id_hex(*file.header_id) + ", but the key's id is " + key_id_hex(actual));
    }
}

// A public key file, with its id checked against its Key-ID line.
struct PublicKey {
    std::string path;
    Loaded file;
    KeyId id{};
};

Place load_public_key(const std::string& path, PublicKey& pk) {
    pk.path = path;
    const Place place = load(path, Kind::public_key, pk.file);
    pk.id = key_id_of_public_key(pk.file.span());
    check_header_id(path, pk.file, pk.id);
    return place;
}

// A secret key file opened (decrypted and expanded as need be) into sk,
// with the public key made from it.
struct SecretKey {
    const SetOps* set = nullptr;
    SecretBuffer sk{kMaxSkBytes};
    KeyId id{};
    std::vector<uint8_t> pk;
};

// A PKCS#8 key's seed (in file.bytes) made into its key pair; the public key
// the file includes, if any, must be the seed's.
void open_pkcs8(const std::string& path, const Loaded& file, SecretKey& key) {
    const SetOps& set = *file.set;
    key.pk.resize(set.pk_bytes);
    uint64_t pk_len = 0, sk_len = 0;
    if (set.keygen_from_seed(file.bytes.data(), file.bytes.size(), key.pk.data(), &pk_len, key.sk.data(), &sk_len) !=
        0) {
        fail(path + ": key generation from the seed failed");
    }
    key.sk.set_size(set.sk_bytes);
    if (!key.sk.locked()) warn_unlocked_key();
    if (!file.included_pk.empty() && file.included_pk != key.pk) {
        fail(path + ": the PKCS#8 key's public key is not the one its seed gives");
    }
    key.id = key_id_of_public_key(key.pk);
}

Place load_secret_key(const Args& a, SecretKey& key, std::span<uint8_t> seed_out = {}) {
    if (a.secret_key_default) {
        struct stat st {};
        if (::stat(a.secret_key.c_str(), &st) != 0 && errno == ENOENT) {
            fail(a.secret_key + ": no secret key there (make one with tamok-sign keygen, or give -s KEYFILE)");
        }
    }
    Loaded file;
    const Place place = load(a.secret_key, Kind::secret_key, file);
    key.set = file.set;
    if (file.pkcs8) {
        open_pkcs8(a.secret_key, file, key);
        if (!seed_out.empty()) std::copy_n(file.bytes.data(), seed_out.size(), seed_out.begin());
        return place;
    }
    const std::optional<KeyId> stored = stored_key_id(*file.set, file.span());
    if (stored) check_header_id(a.secret_key, file, *stored);
    const OpenedKey opened =
        open_secret_key(*file.set, file.span(), a.secret_key, PassphraseSource{a.passphrase_fd},
                        {key.sk.data(), file.set->sk_bytes}, seed_out);
    if (!seed_out.empty() && !opened.from_seed) {
        fail(a.secret_key + ": holds an expanded secret key (the older format) without its seed, and PKCS#8 holds "
                            "the seed: this key cannot be written as PKCS#8");
    }
    key.sk.set_size(file.set->sk_bytes);
    key.id = opened.id;
    if (!key.sk.locked()) warn_unlocked_key();
    // Every key is checked before use: its public key is made from it (one
    // key derivation), which fails for a damaged expanded key, and the id of
    // that public key is the one the key claims. A seed's key was derived
    // just now and its id compared with the file's.
    key.pk.resize(file.set->pk_bytes);
    if (!public_key_of(*file.set, {key.sk.data(), key.sk.size()}, key.pk) || key_id_of_public_key(key.pk) != key.id) {
        fail(a.secret_key + ": not a genuine secret key (its public key cannot be made from it)");
    }
    return place;
}

// Wipes a stream that was left unfinished (a failed read): the final calls
// wipe it otherwise.
struct StreamGuard {
    sig_stream st{};
    ~StreamGuard() { secure_clear(st); }
};

void write_stdout(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        fail(std::string("write error on standard output: ") + std::strerror(errno));
    }
}

// A file name as a shell word: as it is if it is plain, in single quotes otherwise.
std::string shell_word(const std::string& s) {
    const bool plain = !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("._/+-:@%,=").find(c) != std::string_view::npos;
    });
    if (plain && s[0] != '-') return s;
    std::string q = "'";
    for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The folder of the default secret key, made with mode 0700 if it is missing.
void make_key_folder(const std::string& key_path) {
    const std::size_t slash = key_path.rfind('/');
    if (slash == std::string::npos || slash == 0) return;
    const std::string folder = key_path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) == 0) return;
    const int err = errno;
    struct stat st {};
    if (err == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
    fail(folder + ": cannot make the folder for the secret key: " + std::strerror(err == EEXIST ? ENOTDIR : err));
}

int keygen(const Args& a) {
    protect_process();
    const SetOps& set = *find_set(a.set);
    recover_secret_key(a.secret_key);
    remove_abandoned_temporaries(a.public_key);
    // Nothing is asked, generated or written unless both targets may be
    // made: regular files or links (with -f) or free names, and not one name.
    const Place outputs[] = {output_place(a.secret_key), output_place(a.public_key)};
    if (!a.force) {
        for (const Place& o : outputs) {
            if (o.file) fail(o.path + ": already exists (-f replaces it)");
        }
    }
    check_distinct({}, outputs);

    Passphrase pass;
    if (!a.no_passphrase) {
        read_passphrase(PassphraseSource{a.passphrase_fd}, "Passphrase for the new secret key " + a.secret_key + ": ",
                        /*confirm=*/true, pass);
        if (pass.empty()) fail("the passphrase is empty (-W writes a key without a passphrase)");
    }

    LockedBytes seed(TAMOK_SIGN_SEED_BYTES);
    os_random(seed.span());
    SecretBuffer sk(static_cast<std::size_t>(set.sk_bytes));
    std::vector<uint8_t> pk(static_cast<std::size_t>(set.pk_bytes));
    uint64_t pk_len = 0, sk_len = 0;
    if (set.keygen_from_seed(seed.data(), TAMOK_SIGN_SEED_BYTES, pk.data(), &pk_len, sk.data(), &sk_len) != 0) {
        fail("keygen: key generation failed");
    }
    const KeyId id = key_id_of_public_key(pk);
    if (!seed.locked() || !sk.locked()) warn_unlocked_key();

    LockedBytes body(kSeedKeyEncryptedBytes);
    const std::size_t body_len =
        seed_key_encode(set.letter, id, seed.span(), a.no_passphrase ? nullptr : &pass, kKdfModerate, body.span());
    const ArmorFields fields{id, a.comment, std::nullopt};
    SecretText sk_text(armor_length(set.letter, Kind::secret_key, body_len, fields));
    armor_append(set.letter, Kind::secret_key, {body.data(), body_len}, sk_text.s, fields);
    std::string pk_text;
    armor_append(set.letter, Kind::public_key, {pk.data(), static_cast<std::size_t>(pk_len)}, pk_text, fields);

    // The folder of the default key is made only now that there is a key to
    // write; install_key_pair writes both files and puts them in place.
    if (a.secret_key_default) make_key_folder(a.secret_key);
    install_key_pair(a.public_key, pk_text, a.secret_key, sk_text.s, a.force, belongs_together);

    std::string report = "Set " + std::string(1, set.letter) + " key pair, key id " + key_id_hex(id) + "\n";
    report += "  public key: " + a.public_key + "\n";
    report += "  secret key: " + a.secret_key +
              (a.no_passphrase ? " (without a passphrase)\n" : " (under the passphrase)\n");
    report += "Verify with: tamok-sign verify -p " + shell_word(a.public_key) + " FILE\n";
    write_stdout(report);
    return kExitOk;
}

// What the trusted comment's signature signs: the message's signature,
// then the comment's bytes.
std::vector<uint8_t> trusted_comment_message(std::span<const uint8_t> sig, std::string_view comment) {
    std::vector<uint8_t> m(sig.begin(), sig.end());
    m.insert(m.end(), comment.begin(), comment.end());
    return m;
}

// "timestamp:2027-01-04T03:39:28Z file:NAME", NAME the message file's last
// component ("-" for standard input), with every byte that a comment may
// not hold shown as '?'.
std::string default_trusted_comment(const std::string& message) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    char when[32] = "";
    if (::gmtime_r(&now, &utc) != nullptr) std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::string name = message.substr(message.rfind('/') == std::string::npos ? 0 : message.rfind('/') + 1);
    if (!comment_problem(name, /*trusted=*/false).empty()) {
        for (char& c : name) {
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
        }
    }
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.back() = '?';
    return std::string("timestamp:") + when + " file:" + name;
}

int sign(const Args& a) {
    const std::string sig_path = a.signature_path();
    protect_process();
    recover_secret_key(a.secret_key);
    if (sig_path != "-") remove_abandoned_temporaries(sig_path);
    SecretKey key;
    const Place key_place = load_secret_key(a, key);
    const SetOps& set = *key.set;
    MessageFile message(a.message);
    if (sig_path != "-") {
        const Place inputs[] = {key_place, message.place()};
        const Place output[] = {output_place(sig_path)};
        check_distinct(inputs, output);
    }

    StreamGuard g;
    if (set.sign_init(&g.st, key.sk.data(), key.sk.size()) != 0) fail(a.secret_key + ": not a usable secret key");
    message.stream([&](std::span<const uint8_t> chunk) {
        if (set.stream_update(&g.st, chunk.data(), chunk.size()) != 0) fail(display_name(a.message) + ": too long");
    });
    SecretBuffer rnd(TAMOK_SIGN_RND_BYTES);
    os_random(rnd.span());
    std::vector<uint8_t> sig(static_cast<std::size_t>(set.sig_bytes));
    uint64_t sig_len = 0;
    if (set.sign_final(&g.st, key.sk.data(), key.sk.size(), rnd.data(), TAMOK_SIGN_RND_BYTES, sig.data(),
                       &sig_len) != 0) {
        fail(display_name(a.message) + ": signing failed");
    }

    sig.resize(static_cast<std::size_t>(sig_len));
    std::string text;
    armor_append(set.letter, Kind::signature, sig, text, ArmorFields{key.id, a.comment, std::nullopt});
    const std::optional<std::string> trusted =
        a.no_trusted_comment ? std::nullopt
                             : std::optional<std::string>(a.trusted_comment ? *a.trusted_comment
                                                                            : default_trusted_comment(a.message));
    if (trusted) {
        // The second signature, over the first and the comment, binds the
        // comment to this signature (and so to the message) under the key.
        const std::vector<uint8_t> signed_comment = trusted_comment_message(sig, *trusted);
        std::vector<uint8_t> second(static_cast<std::size_t>(set.sig_bytes));
        uint64_t second_len = 0;
        os_random(rnd.span());
        if (set.sign_with_rnd(key.sk.data(), key.sk.size(), signed_comment.data(), signed_comment.size(), rnd.data(),
                              TAMOK_SIGN_RND_BYTES, second.data(), &second_len) != 0) {
            fail(display_name(a.message) + ": signing the trusted comment failed");
        }
        armor_append(set.letter, Kind::trusted_comment, {second.data(), static_cast<std::size_t>(second_len)}, text,
                     ArmorFields{std::nullopt, std::nullopt, trusted});
    }
    if (sig_path == "-") {
        write_stdout(text);
        return kExitOk;
    }
    NewFile out(sig_path, 0644, /*replace=*/true);
    out.write(text);
    out.finish();
    out.install();
    sync_folder_of(sig_path);
    // One line that says where the signature went; with -o - the signature
    // itself is the output.
    if (!a.quiet) {
        write_stdout("Signature of " + display_name(a.message) + " written to " + sig_path + " (key " +
                     key_id_hex(key.id) + ")\n");
    }
    return kExitOk;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// "a.pub" or "a.pub, b.pub" (the keys' files, for messages).
std::string list_of(const std::vector<PublicKey>& keys, bool with_ids) {
    std::string s;
    for (const PublicKey& k : keys) {
        if (!s.empty()) s += ", ";
        s += with_ids ? key_id_hex(k.id) + " (" + k.path + ")" : k.path;
    }
    return s;
}

int verify(const Args& a) {
    std::vector<PublicKey> keys(a.public_keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) load_public_key(a.public_keys[i], keys[i]);
    // The message is opened before its signature is read, so that a mistyped
    // FILE is reported as itself rather than as a missing FILE.sig.
    MessageFile message(a.message);
    const std::string sig_path = a.signature_path();
    // "verify X.sig" for "verify X": say so rather than only that X.sig.sig is missing.
    if (!a.signature && a.message.size() > 4 && a.message.ends_with(".sig") && !exists(sig_path)) {
        const std::string file = a.message.substr(0, a.message.size() - 4);
        if (exists(file)) {
            fail(sig_path + ": cannot open: " + std::strerror(ENOENT) + " (to check the signature " + a.message +
                 " of " + file + ": tamok-sign verify " + shell_word(file) + ")");
        }
    }
    Loaded sig;
    load(sig_path, Kind::signature, sig);
    const std::string sig_name = display_name(sig_path);

    // The keys to try: the one whose id the signature names, or, for a
    // signature without a Key-ID line, every key of its set.
    std::vector<const PublicKey*> candidates;
    for (const PublicKey& k : keys) {
        if (sig.header_id ? k.id == *sig.header_id : k.file.set == sig.set) candidates.push_back(&k);
    }
    if (candidates.empty() && sig.header_id) {
        throw Failure(kExitBadSignature, sig_name + ": signed by key " + key_id_hex(*sig.header_id) + ", not by key " +
                                             list_of(keys, true));
    }
    if (candidates.empty() || candidates.front()->file.set != sig.set) {
        const PublicKey& k = candidates.empty() ? keys.front() : *candidates.front();
        throw Failure(kExitBadSignature, sig_name + ": a set " + std::string(1, sig.set->letter) +
                                             " signature does not verify with the set " +
                                             std::string(1, k.file.set->letter) + " public key " + k.path);
    }

    const SetOps& set = *sig.set;
    std::vector<StreamGuard> streams(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (set.verify_init(&streams[i].st, candidates[i]->file.bytes.data(), candidates[i]->file.bytes.size()) != 0) {
            fail(candidates[i]->path + ": not a usable public key");
        }
    }
    message.stream([&](std::span<const uint8_t> chunk) {
        for (StreamGuard& g : streams) {
            if (set.stream_update(&g.st, chunk.data(), chunk.size()) != 0) fail(display_name(a.message) + ": too long");
        }
    });
    const PublicKey* verified = nullptr;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const PublicKey& k = *candidates[i];
        if (set.verify_final(&streams[i].st, k.file.bytes.data(), k.file.bytes.size(), sig.bytes.data(),
                             sig.bytes.size()) == 0 &&
            !verified) {
            verified = &k;
        }
    }
    if (!verified) {
        std::string under;
        for (const PublicKey* k : candidates) under += (under.empty() ? "" : ", ") + k->path;
        throw Failure(kExitBadSignature, sig_name + ": not a valid signature of " + display_name(a.message) +
                                             (candidates.size() > 1 ? " under any of " : " under ") + under);
    }
    std::string report = "Signature verified (key " + key_id_hex(verified->id) + ")\n";
    if (sig.trusted_comment) {
        const std::vector<uint8_t> signed_comment = trusted_comment_message(sig.span(), *sig.trusted_comment);
        if (set.verify(verified->file.bytes.data(), verified->file.bytes.size(), sig.comment_signature.data(),
                       sig.comment_signature.size(), signed_comment.data(), signed_comment.size()) != 0) {
            throw Failure(kExitBadSignature, sig_name + ": the trusted comment was changed");
        }
        report += "Trusted comment: " + *sig.trusted_comment + "\n";
    }
    if (!a.quiet) write_stdout(report);
    return kExitOk;
}

int pubkey(const Args& a) {
    protect_process();
    recover_secret_key(a.secret_key);
    if (a.public_key != "-") remove_abandoned_temporaries(a.public_key);
    std::optional<Place> out_place;
    if (a.public_key != "-") {
        out_place = output_place(a.public_key);
        if (!a.force && out_place->file) fail(a.public_key + ": already exists (-f replaces it)");
    }
    SecretKey key;
    const Place key_place = load_secret_key(a, key);
    if (out_place) {
        const Place inputs[] = {key_place};
        const Place output[] = {*out_place};
        check_distinct(inputs, output);
    }
    const SetOps& set = *key.set;
    const std::vector<uint8_t>& pk = key.pk;
    const KeyId id = key.id;
    std::string text;
    armor_append(set.letter, Kind::public_key, pk, text, ArmorFields{id, std::nullopt, std::nullopt});
    if (a.public_key == "-") {
        write_stdout(text);
        return kExitOk;
    }
    NewFile out(a.public_key, 0644, a.force);
    out.write(text);
    out.finish();
    out.install();
    sync_folder_of(a.public_key);
    write_stdout("Public key of key " + key_id_hex(id) + " written to " + a.public_key + "\n");
    return kExitOk;
}

// Writes text to the output of export: standard output for "-", else a new
// file (mode 0600 for a secret, replaced only with -f).
void write_output(const Args& a, std::string_view text, bool secret, const std::string& what) {
    if (a.output == "-") {
        write_stdout(text);
        return;
    }
    NewFile out(a.output, secret ? 0600 : 0644, a.force);
    out.write(text);
    out.finish();
    out.install();
    sync_folder_of(a.output);
    std::fprintf(stderr, "%s written to %s\n", what.c_str(), a.output.c_str());
}

// The output place of export, checked before any key is read or asked for.
std::optional<Place> export_place(const Args& a) {
    if (a.output == "-") return std::nullopt;
    remove_abandoned_temporaries(a.output);
    Place p = output_place(a.output);
    if (!a.force && p.file) fail(a.output + ": already exists (-f replaces it)");
    return p;
}

int export_key(const Args& a) {
    if (a.spki) {
        const std::optional<Place> out_place = export_place(a);
        PublicKey pk;
        const Place pk_place = load_public_key(a.public_key, pk);
        if (out_place) {
            const Place inputs[] = {pk_place};
            const Place output[] = {*out_place};
            check_distinct(inputs, output);
        }
        const char set = pk.file.set->letter;
        std::string der;
        der.reserve(keyform::spki_der_length(set));
        keyform::spki_der_append(set, pk.file.span(), der);
        std::string text;
        keyform::pem_append(keyform::Label::public_key, {reinterpret_cast<const uint8_t*>(der.data()), der.size()},
                            text);
        write_output(a, text, false, "SubjectPublicKeyInfo of key " + key_id_hex(pk.id));
        return kExitOk;
    }
    protect_process();
    recover_secret_key(a.secret_key);
    const std::optional<Place> out_place = export_place(a);
    SecretKey key;
    SecretBuffer seed(keyform::kSeedBytes);
    const Place key_place = load_secret_key(a, key, seed.span());
    if (out_place) {
        const Place inputs[] = {key_place};
        const Place output[] = {*out_place};
        check_distinct(inputs, output);
    }
    const char set = key.set->letter;
    const std::size_t der_len = keyform::pkcs8_der_length(set);
    SecretText der(der_len);
    keyform::pkcs8_der_append(set, {seed.data(), seed.capacity()}, der.s);
    SecretText text(keyform::pem_length(der_len, keyform::Label::private_key));
    keyform::pem_append(keyform::Label::private_key, {reinterpret_cast<const uint8_t*>(der.s.data()), der.s.size()},
                        text.s);
    write_output(a, text.s, true, "PKCS#8 key (without a passphrase) of key " + key_id_hex(key.id));
    return kExitOk;
}

}  // namespace

int run(std::span<const std::string_view> argv) {
    try {
        const Args a = parse_args(argv);
        switch (a.command) {
            case Command::help:
                write_stdout(a.help_for ? usage_text(*a.help_for) : usage_text());
                return kExitOk;
            case Command::version: write_stdout("tamok-sign " TAMOK_SIGN_VERSION "\n"); return kExitOk;
            case Command::keygen: return keygen(a);
            case Command::sign: return sign(a);
            case Command::verify: return verify(a);
            case Command::pubkey: return pubkey(a);
            case Command::export_key: return export_key(a);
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
