// SPDX-License-Identifier: Apache-2.0 OR MIT
// The tool's armor reader and base64 decoder.
//
// Input: mode | c0 | c1 | rest.
// mode bit 0 clear: rest is a file's text, read into an output buffer of
//   exactly (c0 | c1 << 8) % 20000 bytes. A text the reader accepts must be,
//   up to what the reader forgives (line ends, trailing blanks, blank lines
//   around the armor, the comment, the spelling of the Key-ID line), the
//   writer's armor of the decoded bytes with the key id read; and a
//   canonical base64 string must be base64 of its decoding.
// mode bit 0 set: rest is the payload, armored with set "ABC"[c0 % 3] and
//   kind c1 % 3 (with a key id of its first 8 bytes if c1 & 4): the reader
//   gets it back exactly, refuses it into a buffer one byte short, and
//   armor_length is the armor's length.
#include <algorithm>
#include <string>
#include <vector>

#include "cli/armor.h"
#include "keyform/base64.h"
#include "tests/fuzz/sets.h"

using namespace tamok::cli;
using namespace tamok::keyform;
using tamok::fuzz::fail;

namespace {

using Bytes = std::vector<uint8_t>;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The text with what the reader forgives undone: each line without its
// trailing blanks, no blank lines before the first or after the last text,
// no Comment line, the Key-ID line as the writer spells it, and (without a
// Key-ID line) no blank line after the BEGIN line; every line ends in '\n'.
std::string normalized(std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t pos = 0; pos <= text.size();) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        std::string line(text.substr(pos, nl - pos));
        while (!line.empty() && blank(line.back())) line.pop_back();
        lines.push_back(line);
        pos = nl + 1;
    }
    while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    bool has_id = false;
    std::vector<std::string> kept;
    for (std::string& line : lines) {
        if (line.starts_with("Comment:")) continue;
        if (line.starts_with("Key-ID:")) {
            std::string v = line.substr(7);
            while (!v.empty() && blank(v.front())) v.erase(v.begin());
            for (char& c : v) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 32 : c);
            line = "Key-ID: " + v;
            has_id = true;
        }
        kept.push_back(line);
    }
    if (!has_id && kept.size() > 1 && kept[1].empty()) kept.erase(kept.begin() + 1);
    std::string out;
    for (const std::string& line : kept) out += line + '\n';
    return out;
}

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
        armor_append(set, r.header.kind, std::span<const uint8_t>(out.data(), r.length), again,
                     ArmorFields{r.key_id, std::nullopt, std::nullopt});
        if (again != normalized(text)) fail("armor_read accepted a text the writer does not make");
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

void check_round_trip(std::span<const uint8_t> payload, char set, Kind kind, bool with_id) {
    ArmorFields fields;
    if (with_id && payload.size() >= kKeyIdBytes) {
        KeyId id{};
        std::copy_n(payload.begin(), kKeyIdBytes, id.begin());
        fields.key_id = id;
    }
    std::string text;
    text.reserve(armor_length(set, kind, payload.size(), fields));
    armor_append(set, kind, payload, text, fields);
    if (text.size() != armor_length(set, kind, payload.size(), fields)) fail("armor_length is not the armor's length");
    Bytes out(payload.size());
    const ArmorResult r = armor_read(text, out);
    if (r.ok && r.key_id != fields.key_id) fail("armor_read does not give back the key id");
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
        check_round_trip(std::span<const uint8_t>(data + 3, size - 3), "ABC"[c0 % 3], kinds[c1 % 3], (c1 & 4) != 0);
    }
    return 0;
}
