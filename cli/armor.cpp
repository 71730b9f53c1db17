// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "cli/armor.h"

#include <algorithm>
#include <optional>

#include "cli/base64.h"
#include "platform/ct.h"
#include "platform/secure_clear.h"

namespace tamok::cli {
namespace {

constexpr std::string_view kBegin = "-----BEGIN TAMOK-SIGN ";
constexpr std::string_view kEnd = "-----END TAMOK-SIGN ";
constexpr std::string_view kDashes = "-----";

std::string_view kind_label(Kind kind) {
    switch (kind) {
        case Kind::public_key: return "PUBLIC KEY";
        case Kind::secret_key: return "SECRET KEY";
        case Kind::signature: return "SIGNATURE";
    }
    return "";
}

std::string label(char set, Kind kind) {
    std::string s(1, set);
    s += ' ';
    s += kind_label(kind);
    return s;
}

ArmorResult refuse(std::string why) {
    ArmorResult r;
    r.error = std::move(why);
    return r;
}

// A BEGIN or END line for an error message: printable ASCII kept, the rest shown as '?',
// cut at 40 characters.
std::string quoted(std::string_view line) {
    std::string q = "'";
    for (std::size_t i = 0; i < line.size() && i < 40; ++i) {
        const char c = line[i];
        q += c >= 0x20 && c < 0x7f ? c : '?';
    }
    if (line.size() > 40) q += "...";
    return q + "'";
}

// Wipes a string that held secret text when it goes.
struct Wipe {
    std::string& s;
    ~Wipe() { secure_clear(s.data(), s.size()); }
};

}  // namespace

std::string_view kind_name(Kind kind) {
    switch (kind) {
        case Kind::public_key: return "public key";
        case Kind::secret_key: return "secret key";
        case Kind::signature: return "signature";
    }
    return "";
}

std::size_t armor_length(char set, Kind kind, std::size_t n) {
    const std::size_t lab = label(set, kind).size();
    const std::size_t chars = base64_length(n);
    const std::size_t lines = (chars + kArmorLineChars - 1) / kArmorLineChars;
    return kBegin.size() + lab + kDashes.size() + 1 + chars + lines + kEnd.size() + lab +
           kDashes.size() + 1;
}

void armor_append(char set, Kind kind, std::span<const uint8_t> bytes, std::string& out) {
    const std::string lab = label(set, kind);
    out.append(kBegin).append(lab).append(kDashes) += '\n';
    // 48 bytes are exactly one line of 64 characters.
    constexpr std::size_t kLineBytes = kArmorLineChars / 4 * 3;
    for (std::size_t i = 0; i < bytes.size(); i += kLineBytes) {
        base64_append(bytes.subspan(i, std::min(kLineBytes, bytes.size() - i)), out);
        out += '\n';
    }
    out.append(kEnd).append(lab).append(kDashes) += '\n';
}

namespace {

// The reader line by line, with a reason for every refusal. It branches on
// the characters of the body (newlines, dashes), so armor_read calls it only
// for a text that the constant-time reader below has refused.
ArmorResult armor_diagnose(std::string_view text, std::span<uint8_t> out) {
    // Split off one line (without its newline); false at the end of text.
    std::size_t pos = 0;
    std::size_t line_no = 0;
    bool newline_ended = false;
    auto next_line = [&](std::string_view& line) {
        if (pos >= text.size()) return false;
        const std::size_t nl = text.find('\n', pos);
        newline_ended = nl != std::string_view::npos;
        const std::size_t end = newline_ended ? nl : text.size();
        line = text.substr(pos, end - pos);
        pos = newline_ended ? end + 1 : end;
        ++line_no;
        return true;
    };

    std::string_view line;
    if (!next_line(line)) return refuse("empty file");
    if (!line.starts_with(kBegin) || !line.ends_with(kDashes) ||
        line.size() < kBegin.size() + kDashes.size() + 3) {
        // The line itself is not shown: the file may be some other secret.
        return refuse("not a TAMOK-SIGN file (line 1 is not a BEGIN TAMOK-SIGN line)");
    }
    std::string_view lab = line.substr(kBegin.size(), line.size() - kBegin.size() - kDashes.size());
    ArmorHeader h;
    h.set = lab[0];
    if ((h.set != 'A' && h.set != 'B' && h.set != 'C') || lab[1] != ' ') {
        return refuse("unknown parameter set in line 1 " + quoted(line));
    }
    lab.remove_prefix(2);
    if (lab == kind_label(Kind::public_key)) {
        h.kind = Kind::public_key;
    } else if (lab == kind_label(Kind::secret_key)) {
        h.kind = Kind::secret_key;
    } else if (lab == kind_label(Kind::signature)) {
        h.kind = Kind::signature;
    } else {
        return refuse("unknown kind of object in line 1 " + quoted(line));
    }
    if (!newline_ended) return refuse("truncated after line 1");

    // Body: full lines of 64 characters, then one of 1 to 64, then the END line.
    const std::string footer = std::string(kEnd) + label(h.set, h.kind) + std::string(kDashes);
    // The base64 of a secret key is as secret as the key: the capacity
    // covers the whole text, so no reallocation copies it, and it is wiped.
    std::string b64;
    b64.reserve(text.size());
    const Wipe wipe{b64};
    std::size_t short_line = 0;  // number of a line shorter than 64, if seen
    bool found_end = false;
    while (next_line(line)) {
        if (line.starts_with("-----")) {
            if (line != footer) {
                return refuse("line " + std::to_string(line_no) + " " + quoted(line) +
                              " does not match the BEGIN line");
            }
            found_end = true;
            break;
        }
        if (short_line != 0) {
            return refuse("line " + std::to_string(short_line) + " is shorter than " +
                          std::to_string(kArmorLineChars) + " characters but is not the last");
        }
        if (line.empty() || line.size() > kArmorLineChars) {
            return refuse("line " + std::to_string(line_no) + " has " + std::to_string(line.size()) +
                          " characters (1 to " + std::to_string(kArmorLineChars) + " expected)");
        }
        if (line.size() < kArmorLineChars) short_line = line_no;
        b64 += line;
    }
    if (!found_end) return refuse("truncated: no END line");
    if (pos < text.size()) return refuse("data after the END line (line " + std::to_string(line_no) + ")");
    if (b64.empty()) return refuse("no data between the BEGIN and END lines");

    const auto n = base64_decode(b64, out);
    if (!n) {
        if (base64_length(out.size()) < b64.size()) return refuse("too long for a TAMOK-SIGN object");
        return refuse("not canonical base64");
    }
    ArmorResult r;
    r.ok = true;
    r.header = h;
    r.length = *n;
    return r;
}

// The header of a BEGIN line, if it is one.
std::optional<ArmorHeader> begin_line(std::string_view line) {
    if (!line.starts_with(kBegin) || !line.ends_with(kDashes)) return std::nullopt;
    const std::string_view lab = line.substr(kBegin.size(), line.size() - kBegin.size() - kDashes.size());
    for (const char set : {'A', 'B', 'C'}) {
        for (const Kind kind : {Kind::public_key, Kind::secret_key, Kind::signature}) {
            if (lab == label(set, kind)) return ArmorHeader{set, kind};
        }
    }
    return std::nullopt;
}

// The characters of a body of lines as the writer lays them out (64
// characters and a newline each, the last one 1 to 64), taken by position:
// the layout follows from the body's length, so nothing here depends on a
// character. False, once all newlines are checked, if one is not in its place.
bool body_characters(std::string_view body, std::string& b64) {
    constexpr std::size_t kLine = kArmorLineChars + 1;
    const std::size_t rest = body.size() % kLine;
    if (body.empty() || rest == 1) return false;
    const std::size_t lines = body.size() / kLine + (rest != 0 ? 1 : 0);
    uint32_t diff = 0;
    for (std::size_t k = 0; k < lines; ++k) {
        const std::size_t start = k * kLine;
        const std::size_t chars = k + 1 < lines || rest == 0 ? kArmorLineChars : rest - 1;
        b64.append(body.substr(start, chars));
        diff |= static_cast<uint8_t>(body[start + chars] ^ '\n');
    }
    return ct_public(diff) == 0;
}

}  // namespace

ArmorResult armor_read(std::string_view text, std::span<uint8_t> out) {
    // A secret key file is read without a branch or table index on the
    // characters of its body: the BEGIN line (up to the first newline) and
    // the END line at the end of the text are the public frame; the body
    // between them is taken by position and decoded in constant time. Only a
    // text refused here is read again, line by line, for the reason.
    const std::size_t nl = text.find('\n');
    const auto h = nl == std::string_view::npos ? std::nullopt : begin_line(text.substr(0, nl));
    if (h) {
        const std::string footer = std::string(kEnd) + label(h->set, h->kind) + std::string(kDashes);
        std::string_view rest = text.substr(nl + 1);
        if (rest.ends_with('\n')) rest.remove_suffix(1);
        if (rest.ends_with(footer)) {
            rest.remove_suffix(footer.size());
            std::string b64;
            b64.reserve(rest.size());
            const Wipe wipe{b64};
            if (body_characters(rest, b64)) {
                if (const auto n = base64_decode(b64, out)) {
                    ArmorResult r;
                    r.ok = true;
                    r.header = *h;
                    r.length = *n;
                    return r;
                }
            }
        }
    }
    // The text is refused, and the reason (a line number, a line count) is
    // reported: from here it counts as public. A damaged key is no key.
    ct_declassify(text.data(), text.size());
    return armor_diagnose(text, out);
}

}  // namespace tamok::cli
