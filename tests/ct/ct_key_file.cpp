// SPDX-License-Identifier: Apache-2.0 OR MIT
// Writing and reading a secret key file of the tool with the key bytes
// marked undefined, for valgrind memcheck (see CMakeLists.txt): the armor
// writer, the armor reader and both directions of base64 must not branch on,
// or index memory by, a key byte or a character of its encoding.
//
// The frame of the file (BEGIN and END lines, newlines, padding) follows
// from the key's length and is public; every base64 character of the body
// carries the secrets. Lengths are the largest secret key (set C) and short
// ones that end in each padding case and at a line boundary. A damaged file
// (one body character replaced) must be refused, after the whole body is
// read; the reader then declassifies the text to say why.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <valgrind/memcheck.h>

#include "cli/armor.h"
#include "cli/sets.h"
#include "platform/ct.h"

namespace {

using tamok::cli::Kind;

int failures = 0;

void expect(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "ct_key_file: %s\n", what.c_str());
        ++failures;
    }
}

// Whether every byte of [p, p + n) has undefined bits (see ct_sign.cpp).
bool all_secret(const uint8_t* p, size_t n) {
    std::vector<uint8_t> vbits(n);
    if (VALGRIND_GET_VBITS(p, vbits.data(), n) != 1) return false;
    for (const uint8_t v : vbits) {
        if (v == 0) return false;
    }
    return true;
}

}  // namespace

int main() {
    if (!RUNNING_ON_VALGRIND) {
        std::fprintf(stderr, "ct_key_file: run this program under valgrind memcheck\n");
        return 1;
    }
    const size_t lengths[] = {tamok::cli::kMaxSkBytes, 47, 48, 49, 50};
    for (const size_t n : lengths) {
        const std::string at = "length " + std::to_string(n);
        std::vector<uint8_t> key(n);
        for (size_t i = 0; i < n; ++i) key[i] = static_cast<uint8_t>(i * 167 + 13);
        tamok::ct_classify(key.data(), n);

        std::string text;
        text.reserve(tamok::cli::armor_length('C', Kind::secret_key, n));
        tamok::cli::armor_append('C', Kind::secret_key, key, text);

        std::vector<uint8_t> out(n);
        const auto r = tamok::cli::armor_read(text, out);
        expect(r.ok && r.header.set == 'C' && r.header.kind == Kind::secret_key && r.length == n,
               at + ": the key file is not read back");
        expect(all_secret(out.data(), n), at + ": decoded key not derived from the secret characters");
        tamok::ct_declassify(out.data(), n);
        tamok::ct_declassify(key.data(), n);
        expect(out == key, at + ": decoded key differs");

        // One character of the first body line replaced by one outside the
        // alphabet: refused, with the reason.
        const size_t body = text.find('\n') + 1;
        text[body + 5] = '*';
        const auto bad = tamok::cli::armor_read(text, out);
        expect(!bad.ok && bad.error.starts_with("not canonical base64"), at + ": a damaged key file is not refused as such");
    }
    if (failures == 0) std::printf("ct_key_file: secret key files written and read, no secret-dependent decision\n");
    return failures == 0 ? 0 : 1;
}
