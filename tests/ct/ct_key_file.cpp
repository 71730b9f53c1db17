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
#include "tests/ct/report.h"

namespace {

using tamok::cli::Kind;

tamok::ct_check::report report("ct_key_file");

using tamok::ct_check::all_secret;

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
        report.expect(r.ok && r.header.set == 'C' && r.header.kind == Kind::secret_key && r.length == n,
               at + ": the key file is not read back");
        report.expect(all_secret(out.data(), n), at + ": decoded key not derived from the secret characters");
        tamok::ct_declassify(out.data(), n);
        tamok::ct_declassify(key.data(), n);
        report.expect(out == key, at + ": decoded key differs");

        // One character of the first body line replaced by one outside the
        // alphabet: refused, with the reason.
        const size_t body = text.find('\n') + 1;
        text[body + 5] = '*';
        const auto bad = tamok::cli::armor_read(text, out);
        report.expect(!bad.ok && bad.error.starts_with("not canonical base64"),
                      at + ": a damaged key file is not refused as such");
    }
    if (report.failures() == 0)
        std::printf("ct_key_file: secret key files written and read, no secret-dependent decision\n");
    return report.failures() == 0 ? 0 : 1;
}
