// SPDX-License-Identifier: Apache-2.0 OR MIT
// The library's whole-message entries as a peer of tamok-sign in the tests:
//
//   cli_peer verify PUBFILE SIGFILE FILE   sig_verify over the bytes of FILE
//   cli_peer sign KEYFILE FILE SIGFILE     sig_sign_with_rnd over the bytes of FILE
//                                          (KEYFILE without a passphrase)
//   cli_peer katcheck KATFILE COUNT        every record of a known-answer file
//                                          is consistent and its signature verifies
//
// Exit status 0 on success, 1 for a signature that does not verify or a
// record that is wrong, 2 for any other error (with a line on stderr).
#include <sys/random.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/armor.h"
#include "cli/sets.h"

namespace {

using tamok::cli::Kind;
using tamok::cli::SetOps;

// Prints the message and hands back exit status 2, so a caller can report and leave in one
// statement with "return error(...)". read_armor drops the value and returns nullptr instead,
// which its callers turn into the same 2.
int error(const std::string& what) {
    std::fprintf(stderr, "cli_peer: %s\n", what.c_str());
    return 2;
}

// Replaces whatever out held. An empty file is a success with an empty vector; false means the
// file could not be opened or a read failed part way.
bool read_file(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// An armored object of the expected kind, or nullptr (with a message).
// A signature's TRUSTED COMMENT block, if one follows: its text and bytes.
struct TrustedComment {
    std::string text;
    // Made over the main signature's bytes followed by text, so verify can check it only with both
    // at hand.
    std::vector<uint8_t> signature;
};

// On success bytes is cut to the decoded length and the result is the set named by the armor's
// header letter. A caller that passes trusted also gets the block after the first one; *trusted
// stays as it was when only blanks follow.
const SetOps* read_armor(const std::string& path, Kind kind, std::vector<uint8_t>& bytes,
                         std::optional<TrustedComment>* trusted = nullptr) {
    std::vector<uint8_t> text;
    if (!read_file(path, text)) {
        error("cannot read " + path);
        return nullptr;
    }
    // The decoder fills a buffer sized beforehand and reports the length it used, hence the
    // generous size here and the resize after the checks.
    bytes.assign(20000, 0);
    std::string_view rest;
    const auto r = tamok::cli::armor_read({reinterpret_cast<const char*>(text.data()), text.size()}, bytes,
                                          trusted ? &rest : nullptr);
    if (!r.ok || r.header.kind != kind) {
        error(path + ": not the expected armor: " + r.error);
        return nullptr;
    }
    bytes.resize(r.length);
    // Trailing spaces and line ends count as no trusted comment. Anything else must parse as one,
    // or the whole read fails, even though the signature block itself was good.
    if (trusted && rest.find_first_not_of(" \t\r\n") != std::string_view::npos) {
        TrustedComment tc;
        tc.signature.assign(20000, 0);
        const auto t = tamok::cli::armor_read(rest, tc.signature);
        if (!t.ok || t.header.kind != Kind::trusted_comment || !t.trusted_comment) {
            error(path + ": not a trusted comment after the signature: " + t.error);
            return nullptr;
        }
        tc.signature.resize(t.length);
        tc.text = *t.trusted_comment;
        *trusted = tc;
    }
    return tamok::cli::find_set(r.header.set);
}

int verify(const std::string& pub, const std::string& sig, const std::string& file) {
    std::vector<uint8_t> pk, sn, msg;
    const SetOps* set = read_armor(pub, Kind::public_key, pk);
    std::optional<TrustedComment> tc;
    const SetOps* sig_set = read_armor(sig, Kind::signature, sn, &tc);
    // Both files are read before either result is tested, so one run reports problems in both.
    if (set == nullptr || sig_set == nullptr) return 2;
    // Compares pointers, which relies on find_set giving the same object for the same letter.
    if (set != sig_set) return error("the key and the signature are of different sets");
    if (!read_file(file, msg)) return error("cannot read " + file);
    if (set->verify(pk.data(), pk.size(), sn.data(), sn.size(), msg.data(), msg.size()) != 0) return 1;
    if (!tc) return 0;
    // The trusted comment's signature is of (the signature || the text).
    std::vector<uint8_t> signed_comment = sn;
    // Starting from the signature's bytes ties the comment to this one signature: the same text
    // beside another signature would not verify. A two-character text makes the signed input
    // sn.size() + 2 bytes long.
    signed_comment.insert(signed_comment.end(), tc->text.begin(), tc->text.end());
    return set->verify(pk.data(), pk.size(), tc->signature.data(), tc->signature.size(), signed_comment.data(),
                       signed_comment.size()) == 0
               ? 0
               : 1;
}

int sign(const std::string& key, const std::string& file, const std::string& sig) {
    std::vector<uint8_t> sk, msg;
    const SetOps* set = read_armor(key, Kind::secret_key, sk);
    if (set == nullptr) return 2;
    // A seed file without a passphrase (version 1, protection 0, the id,
    // the seed at byte 10), read here from its documented layout; an
    // expanded key (older files) as it is.
    if (sk.size() != set->sk_bytes) {
        // The size is tested first, so the two header bytes exist when they are read. 74 is the 10
        // bytes before the seed plus its 64, so the read at sk.data() + 10 below ends exactly at
        // the end of the file's bytes.
        if (sk.size() != 74 || sk[0] != 1 || sk[1] != 0) return error(key + ": not an unencrypted seed key file");
        // Key generation writes both halves, so the public key needs room too, although only the
        // secret one is kept.
        std::vector<uint8_t> pk(set->pk_bytes), expanded(set->sk_bytes);
        uint64_t pl = 0, sl = 0;
        if (set->keygen_from_seed(sk.data() + 10, 64, pk.data(), &pl, expanded.data(), &sl) != 0) {
            return error("key generation failed");
        }
        // From here both kinds of key file look alike: sk holds sk_bytes bytes of expanded key.
        sk = expanded;
    }
    if (!read_file(file, msg)) return error("cannot read " + file);
    uint8_t rnd[TAMOK_SIGN_RND_BYTES];
    // A short count is refused like an error, since the rest of rnd would be uninitialised.
    if (getrandom(rnd, sizeof rnd, 0) != static_cast<ssize_t>(sizeof rnd)) return error("getrandom failed");
    std::vector<uint8_t> sn(static_cast<std::size_t>(set->sig_bytes));
    uint64_t sn_len = 0;
    if (set->sign_with_rnd(sk.data(), sk.size(), msg.data(), msg.size(), rnd, sizeof rnd, sn.data(), &sn_len) != 0) {
        return error("signing failed");
    }
    std::string text;
    tamok::cli::armor_append(set->letter, Kind::signature, {sn.data(), static_cast<std::size_t>(sn_len)}, text);
    std::ofstream out(sig, std::ios::binary);
    out << text;
    // Flushing before the test brings buffered write errors into the exit status. A file that
    // could not be opened ends here too, as the stream is already in a failed state.
    return out.flush() ? 0 : error("cannot write " + sig);
}

// Two digits make one byte, so "0AFF" gives 10 and 255. An odd number of digits is refused, and an
// empty string gives no bytes and succeeds.
bool unhex(const std::string& hex, std::vector<uint8_t>& out) {
    if (hex.size() % 2 != 0) return false;
    out.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned v = 0;
        if (std::sscanf(hex.c_str() + i, "%2X", &v) != 1) return false;
        out.push_back(static_cast<uint8_t>(v));
    }
    return true;
}

// Reads one record at a time and stops at the first problem: 2 for a file that cannot be parsed or
// is out of order, 1 for a record whose contents are wrong or a total other than want_records.
int katcheck(const std::string& path, unsigned long want_records) {
    std::ifstream in(path);
    std::string line;
    // The prefix is 17 characters long, so a line of 18 leaves exactly one for the set letter, at
    // index 17.
    if (!std::getline(in, line) || line.rfind("# TAMOK-SIGN set ", 0) != 0 || line.size() != 18) {
        return error(path + ": no '# TAMOK-SIGN set X' line");
    }
    const SetOps* set = tamok::cli::find_set(line[17]);
    if (set == nullptr) return error(path + ": unknown set");
    unsigned long records = 0;
    // The order here is the order of lines in a record and fixes the indexes into values used
    // below, such as 3 for msg and 7 for sm.
    const char* names[] = {"count", "seed", "mlen", "msg", "pk", "sk", "smlen", "sm"};
    for (;;) {
        if (!std::getline(in, line)) break;  // the blank line before a record
        if (!line.empty()) return error(path + ": expected a blank line, got '" + line.substr(0, 20) + "'");
        std::string values[8];
        bool eof = false;
        for (int f = 0; f < 8; ++f) {
            // The end of the file right after a blank line is a normal end; after the first field
            // it means a truncated record.
            if (!std::getline(in, line)) {
                if (f == 0) {
                    eof = true;
                    break;
                }
                return error(path + ": record " + std::to_string(records) + " cut short");
            }
            const std::string prefix = std::string(names[f]) + " = ";
            if (line.rfind(prefix, 0) != 0) return error(path + ": expected '" + prefix + "'");
            values[f] = line.substr(prefix.size());
        }
        if (eof) break;
        std::vector<uint8_t> msg, pk, sk, sm;
        const std::string rec = path + " record " + values[0] + ": ";
        // Counts start at 0 and rise by one, so a missing or repeated record shows up here.
        if (values[0] != std::to_string(records)) return error(rec + "out of order");
        if (!unhex(values[3], msg) || !unhex(values[4], pk) || !unhex(values[5], sk) || !unhex(values[7], sm)) {
            return error(rec + "bad hexadecimal");
        }
        const uint64_t mlen = std::stoull(values[2]);
        const uint64_t smlen = std::stoull(values[6]);
        // Message lengths grow by 33 a record: 33 for record 0, 66 for record 1. sm is the
        // signature followed by the message, and its size is checked before std::equal reads that
        // tail. The seed is only checked for its 96 digits; no key is generated from it.
        if (values[1].size() != 96 || mlen != 33 * (records + 1) || msg.size() != mlen ||
            pk.size() != set->pk_bytes || sk.size() != set->sk_bytes || smlen != set->sig_bytes + mlen ||
            sm.size() != smlen || !std::equal(msg.begin(), msg.end(), sm.begin() + static_cast<long>(set->sig_bytes))) {
            std::fprintf(stderr, "cli_peer: %sinconsistent lengths or message\n", rec.c_str());
            return 1;
        }
        // Only the first sig_bytes of sm are passed as the signature, with the message taken from
        // its own field.
        if (set->verify(pk.data(), pk.size(), sm.data(), set->sig_bytes, msg.data(), msg.size()) != 0) {
            std::fprintf(stderr, "cli_peer: %ssignature does not verify\n", rec.c_str());
            return 1;
        }
        ++records;
    }
    // Catches a file that ends cleanly between records but too early, which the loop accepts.
    if (records != want_records) {
        std::fprintf(stderr, "cli_peer: %s: %lu records, expected %lu\n", path.c_str(), records, want_records);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    // The sizes include the command word, so verify with its three paths makes 4.
    if (a.size() == 4 && a[0] == "verify") return verify(a[1], a[2], a[3]);
    if (a.size() == 4 && a[0] == "sign") return sign(a[1], a[2], a[3]);
    if (a.size() == 3 && a[0] == "katcheck") return katcheck(a[1], std::stoul(a[2]));
    return error("usage: cli_peer verify PUB SIG FILE | sign KEY FILE SIG | katcheck KATFILE COUNT");
}
