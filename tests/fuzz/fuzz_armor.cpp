// SPDX-License-Identifier: Apache-2.0 OR MIT
// The tool's armor reader and base64 decoder.
//
// Input: mode | c0 | c1 | rest.
// mode bit 0 clear: rest is a file's text, read into an output buffer of
//   exactly (c0 | c1 << 8) % 20000 bytes. A text the reader accepts must be
//   the writer's armor of the decoded bytes (or that armor without its final
//   newline), and a canonical base64 string must be base64 of its decoding.
// mode bit 0 set: rest is the payload, armored with set "ABC"[c0 % 3] and
//   kind c1 % 3: the reader gets it back exactly, refuses it into a buffer
//   one byte short, and armor_length is the armor's length.
#include <algorithm>
#include <string>
#include <vector>

#include "cli/armor.h"
#include "cli/base64.h"
#include "tests/fuzz/sets.h"

using namespace tamok::cli;
using tamok::fuzz::fail;

namespace {

using Bytes = std::vector<uint8_t>;

void check_text(std::string_view text, std::size_t cap) {
    Bytes out(cap);
    const ArmorResult r = armor_read(text, out);
    if (!r.ok) {
        if (r.error.empty()) fail("armor_read refused a text without saying why");
    } else {
        if (r.length > cap) fail("armor_read decoded more bytes than the buffer holds");
        const char set = r.header.set;
        if (set != 'A' && set != 'B' && set != 'C') fail("armor_read accepted an unknown set");
        std::string again;
        armor_append(set, r.header.kind, std::span<const uint8_t>(out.data(), r.length), again);
        if (again != text && again != std::string(text) + '\n')
            fail("armor_read accepted a text the writer does not make");
    }
    // The text as base64, into a buffer of the same size.
    const auto n = base64_decode(text, out);
    if (n) {
        if (*n > cap) fail("base64_decode decoded more bytes than the buffer holds");
        std::string again;
        base64_append(std::span<const uint8_t>(out.data(), *n), again);
        if (again != text) fail("base64_decode accepted a non-canonical encoding");
    }
}

void check_round_trip(std::span<const uint8_t> payload, char set, Kind kind) {
    std::string text;
    text.reserve(armor_length(set, kind, payload.size()));
    armor_append(set, kind, payload, text);
    if (text.size() != armor_length(set, kind, payload.size())) fail("armor_length is not the armor's length");
    Bytes out(payload.size());
    const ArmorResult r = armor_read(text, out);
    if (payload.empty()) {
        if (r.ok) fail("armor_read accepted an armor without data");
        return;
    }
    if (!r.ok || r.header.set != set || r.header.kind != kind || r.length != payload.size() ||
        !std::equal(out.begin(), out.end(), payload.begin()))
        fail("armor_read does not give back what armor_append wrote");
    // The END line's newline may be missing.
    text.pop_back();
    if (!armor_read(text, out).ok) fail("armor_read refused an armor without the final newline");
    Bytes short_out(payload.size() - 1);
    text += '\n';
    if (armor_read(text, short_out).ok) fail("armor_read decoded into a buffer too small");
    std::string b64;
    base64_append(payload, b64);
    const auto n = base64_decode(b64, out);
    if (!n || *n != payload.size() || !std::equal(out.begin(), out.end(), payload.begin()))
        fail("base64_decode does not give back what base64_append wrote");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const uint8_t mode = data[0], c0 = data[1], c1 = data[2];
    // An exact-size heap copy: reads past the end are seen by ASan.
    const std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);
    if ((mode & 1) == 0) {
        check_text(text, (c0 | std::size_t{c1} << 8) % 20000);
    } else {
        const Kind kinds[] = {Kind::public_key, Kind::secret_key, Kind::signature};
        check_round_trip(std::span<const uint8_t>(data + 3, size - 3), "ABC"[c0 % 3], kinds[c1 % 3]);
    }
    return 0;
}
