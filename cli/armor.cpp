// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "cli/armor.h"

#include <algorithm>
#include <vector>

#include "keyform/base64.h"
#include "platform/ct.h"
#include "platform/secure_clear.h"

namespace tamok::cli {
using keyform::base64_append;
using keyform::base64_decode;
using keyform::base64_length;
namespace {

constexpr std::string_view kBegin = "-----BEGIN TAMOK-SIGN ";
constexpr std::string_view kEnd = "-----END TAMOK-SIGN ";
constexpr std::string_view kDashes = "-----";
constexpr std::string_view kKeyIdName = "Key-ID";
constexpr std::string_view kCommentName = "Comment";
constexpr std::string_view kTrustedCommentName = "Trusted-Comment";

std::string_view kind_label(Kind kind) {
    switch (kind) {
        case Kind::public_key: return "PUBLIC KEY";
        case Kind::secret_key: return "SECRET KEY";
        case Kind::signature: return "SIGNATURE";
        case Kind::trusted_comment: return "TRUSTED COMMENT";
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

std::string line_ref(std::size_t no) { return "line " + std::to_string(no); }

// A line for an error message: printable ASCII kept, the rest shown as '?',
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

// The classes of characters the layout of a file is made of. A character's
// class is computed without a branch or a table and only then made public:
// for a valid body (base64 characters only) it says nothing about the body.
enum : uint8_t { kNewline = 1, kBlank = 2, kColon = 4, kDash = 8 };

uint8_t char_class(char c) {
    const uint32_t u = static_cast<uint8_t>(c);
    // 1 if u == v, 0 otherwise: (u ^ v) - 1 wraps to the top bit only for zero.
    auto is = [u](uint32_t v) { return static_cast<uint8_t>(((u ^ v) - 1u) >> 31); };
    const uint8_t k = static_cast<uint8_t>(is('\n') | (is(' ') | is('\t') | is('\r')) << 1 | is(':') << 2 |
                                           is('-') << 3);
    return ct_public(k);
}

// One line of the text, without its line end and its trailing blanks.
struct Line {
    std::string_view s;
    std::size_t no = 0;
    uint8_t classes = 0;  // the classes of all its characters, or-ed
    bool dash_first = false;
    bool blank() const { return s.empty(); }
};

class Lines {
public:
    Lines(std::string_view text, std::size_t first_line) : text_(text), no_(first_line - 1) {}

    // The text after the last line read.
    std::string_view rest() const { return text_.substr(pos_); }

    // The next line; false at the end of the text.
    bool next(Line& line) {
        if (pos_ >= text_.size()) return false;
        std::size_t end = pos_;
        uint8_t classes = 0;
        std::size_t last_kept = pos_;  // one past the last character that is not blank
        for (; end < text_.size(); ++end) {
            const uint8_t k = char_class(text_[end]);
            if (k & kNewline) break;
            if (!(k & kBlank)) {
                classes |= k;
                last_kept = end + 1;
            }
        }
        line.s = text_.substr(pos_, last_kept - pos_);
        line.no = ++no_;
        line.classes = classes;
        line.dash_first = !line.s.empty() && (char_class(line.s[0]) & kDash);
        pos_ = end < text_.size() ? end + 1 : end;
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t no_ = 0;
};

bool has_control(std::string_view value) {
    return std::any_of(value.begin(), value.end(), [](char c) {
        return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f;
    });
}

// Fills r from a header line "Name: value"; an error text otherwise.
std::string read_field(const Line& line, ArmorResult& r, bool& seen_comment) {
    const std::size_t colon = line.s.find(':');
    const std::string_view name = line.s.substr(0, colon);
    std::string_view value = line.s.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    if (name == kKeyIdName) {
        if (r.key_id) return line_ref(line.no) + ": a second Key-ID line";
        r.key_id = key_id_parse(value);
        if (!r.key_id) return line_ref(line.no) + ": the Key-ID is not 16 hexadecimal digits";
        r.key_id_line = line.no;
        return {};
    }
    const bool trusted = name == kTrustedCommentName;
    if (name == kCommentName || trusted) {
        if (trusted ? r.trusted_comment.has_value() : seen_comment) {
            return line_ref(line.no) + ": a second " + std::string(name) + " line";
        }
        if (value.size() > kMaxCommentBytes) {
            return line_ref(line.no) + ": the comment is longer than " + std::to_string(kMaxCommentBytes) +
                   " characters";
        }
        if (has_control(value)) return line_ref(line.no) + ": the comment has control characters";
        if (trusted) {
            if (r.header.kind != Kind::trusted_comment) {
                return line_ref(line.no) + ": a Trusted-Comment line belongs in a TRUSTED COMMENT block only";
            }
            r.trusted_comment = std::string(value);
        } else {
            seen_comment = true;
            r.comment = std::string(value);
        }
        return {};
    }
    return line_ref(line.no) + ": unknown header line " + quoted(name) +
           " (Key-ID, Comment and Trusted-Comment are known)";
}

// The length of the UTF-8 sequence at the start of s if it is a valid one
// (shortest form, no surrogate, at most U+10FFFF); 0 otherwise.
std::size_t utf8_sequence(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c < 0x80) return 1;
    std::size_t n = 0;
    uint32_t cp = 0, min = 0;
    if ((c & 0xe0) == 0xc0) {
        n = 2, cp = c & 0x1fu, min = 0x80;
    } else if ((c & 0xf0) == 0xe0) {
        n = 3, cp = c & 0x0fu, min = 0x800;
    } else if ((c & 0xf8) == 0xf0) {
        n = 4, cp = c & 0x07u, min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xc0) != 0x80) return 0;
        cp = cp << 6 | (b(i) & 0x3fu);
    }
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
    return n;
}

}  // namespace

std::string_view kind_name(Kind kind) {
    switch (kind) {
        case Kind::public_key: return "public key";
        case Kind::secret_key: return "secret key";
        case Kind::signature: return "signature";
        case Kind::trusted_comment: return "trusted comment";
    }
    return "";
}

std::string comment_problem(std::string_view text, bool trusted) {
    if (text.size() > kMaxCommentBytes) {
        return "longer than " + std::to_string(kMaxCommentBytes) + " bytes";
    }
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8_sequence(text.substr(i));
        if (n == 0) return "not valid UTF-8 (byte " + std::to_string(i + 1) + ")";
        i += n;
    }
    if (has_control(text)) return "has control characters (a comment is one line)";
    if (trusted && !text.empty() && (text.front() == ' ' || text.front() == '\t' || text.back() == ' ' ||
                                     text.back() == '\t')) {
        return "begins or ends with a blank";
    }
    return {};
}

std::size_t armor_length(char set, Kind kind, std::size_t n, const ArmorFields& fields) {
    const std::size_t lab = label(set, kind).size();
    const std::size_t chars = base64_length(n);
    const std::size_t lines = (chars + kArmorLineChars - 1) / kArmorLineChars;
    // "Name: value\n" each, and the blank line after them.
    std::size_t header = fields.key_id ? kKeyIdName.size() + 2 + 2 * kKeyIdBytes + 1 : 0;
    if (fields.comment) header += kCommentName.size() + 2 + fields.comment->size() + 1;
    if (fields.trusted_comment) header += kTrustedCommentName.size() + 2 + fields.trusted_comment->size() + 1;
    if (header != 0) header += 1;
    return kBegin.size() + lab + kDashes.size() + 1 + header + chars + lines + kEnd.size() + lab +
           kDashes.size() + 1;
}

void armor_append(char set, Kind kind, std::span<const uint8_t> bytes, std::string& out,
                  const ArmorFields& fields) {
    const std::string lab = label(set, kind);
    out.append(kBegin).append(lab).append(kDashes) += '\n';
    if (fields.key_id) out.append(kKeyIdName).append(": ").append(key_id_hex(*fields.key_id)).append(1, '\n');
    if (fields.comment) out.append(kCommentName).append(": ").append(*fields.comment).append(1, '\n');
    if (fields.trusted_comment) {
        out.append(kTrustedCommentName).append(": ").append(*fields.trusted_comment).append(1, '\n');
    }
    if (fields.key_id || fields.comment || fields.trusted_comment) out += '\n';
    // 48 bytes are exactly one line of 64 characters.
    constexpr std::size_t kLineBytes = kArmorLineChars / 4 * 3;
    for (std::size_t i = 0; i < bytes.size(); i += kLineBytes) {
        base64_append(bytes.subspan(i, std::min(kLineBytes, bytes.size() - i)), out);
        out += '\n';
    }
    out.append(kEnd).append(lab).append(kDashes) += '\n';
}

ArmorResult armor_read(std::string_view text, std::span<uint8_t> out, std::string_view* rest,
                       std::size_t first_line) {
    Lines lines(text, first_line);
    Line line;

    // Blank lines before the BEGIN line are no reason to refuse the file.
    bool any = false;
    while ((any = lines.next(line)) && line.blank()) {
    }
    if (!any) return refuse(text.empty() ? "empty file" : "only blank lines");
    const std::size_t begin_no = line.no;
    if (!line.s.starts_with(kBegin) || !line.s.ends_with(kDashes) ||
        line.s.size() < kBegin.size() + kDashes.size() + 3) {
        // The line itself is not shown: the file may be some other secret.
        return refuse("not a TAMOK-SIGN file (" + line_ref(begin_no) + " is not a BEGIN TAMOK-SIGN line)");
    }
    std::string_view lab = line.s.substr(kBegin.size(), line.s.size() - kBegin.size() - kDashes.size());
    ArmorResult r;
    ArmorHeader& h = r.header;
    h.set = lab[0];
    if ((h.set != 'A' && h.set != 'B' && h.set != 'C') || lab[1] != ' ') {
        return refuse("unknown parameter set in " + line_ref(begin_no) + " " + quoted(line.s));
    }
    lab.remove_prefix(2);
    if (lab == kind_label(Kind::public_key)) {
        h.kind = Kind::public_key;
    } else if (lab == kind_label(Kind::secret_key)) {
        h.kind = Kind::secret_key;
    } else if (lab == kind_label(Kind::signature)) {
        h.kind = Kind::signature;
    } else if (lab == kind_label(Kind::trusted_comment)) {
        h.kind = Kind::trusted_comment;
    } else {
        return refuse("unknown kind of object in " + line_ref(begin_no) + " " + quoted(line.s));
    }
    const std::string footer = std::string(kEnd) + label(h.set, h.kind) + std::string(kDashes);
    if (!lines.next(line)) return refuse("truncated after " + line_ref(begin_no));

    // Header lines ("Name: value"; base64 has no colon), then a blank line.
    bool seen_comment = false;
    bool any_field = false;
    while (!line.dash_first && (line.classes & kColon)) {
        const std::string why = read_field(line, r, seen_comment);
        if (!why.empty()) return refuse(why);
        any_field = true;
        if (!lines.next(line)) return refuse("truncated after " + line_ref(line.no));
    }
    if (line.blank()) {
        if (!lines.next(line)) return refuse("truncated after " + line_ref(line.no));
    } else if (any_field) {
        return refuse(line_ref(line.no) + ": a blank line must end the header lines");
    }

    // Body: full lines of 64 characters, then one of 1 to 64, then the END line.
    // The base64 of a secret key is as secret as the key: the capacity
    // covers the whole text, so no reallocation copies it, and it is wiped.
    std::string b64;
    b64.reserve(text.size());
    struct Wipe {
        std::string& s;
        ~Wipe() { secure_clear(s.data(), s.size()); }
    } wipe{b64};
    std::size_t short_line = 0;  // number of a line shorter than 64, if seen
    bool found_end = false;
    do {
        if (line.dash_first) {
            if (line.s != footer) {
                return refuse(line_ref(line.no) + " " + quoted(line.s) + " does not match the BEGIN line (" +
                              line_ref(begin_no) + ")");
            }
            found_end = true;
            break;
        }
        if (line.blank()) return refuse(line_ref(line.no) + " is blank inside the base64 text");
        if (line.classes & kColon) {
            return refuse(line_ref(line.no) + " is a header line after the base64 text began");
        }
        if (short_line != 0) {
            return refuse(line_ref(short_line) + " is shorter than " + std::to_string(kArmorLineChars) +
                          " characters but is not the last");
        }
        if (line.s.size() > kArmorLineChars) {
            return refuse(line_ref(line.no) + " has " + std::to_string(line.s.size()) + " characters (1 to " +
                          std::to_string(kArmorLineChars) + " expected)");
        }
        if (line.s.size() < kArmorLineChars) short_line = line.no;
        b64 += line.s;
    } while (lines.next(line));
    if (!found_end) return refuse("truncated: no END line");
    if (b64.empty()) return refuse("no data between the BEGIN and END lines");
    const std::size_t end_no = line.no;
    if (rest) {
        *rest = lines.rest();
    } else {
        while (lines.next(line)) {
            if (!line.blank()) return refuse("data after the END line (" + line_ref(line.no) + ")");
        }
    }
    if (h.kind == Kind::trusted_comment && !r.trusted_comment) {
        return refuse(line_ref(begin_no) + ": a TRUSTED COMMENT block without its Trusted-Comment line");
    }

    const auto n = base64_decode(b64, out);
    if (!n) {
        if (base64_length(out.size()) < b64.size()) return refuse("too long for a TAMOK-SIGN object");
        return refuse("not canonical base64 (lines " + std::to_string(end_no - (b64.size() + kArmorLineChars - 1) /
                                                                                 kArmorLineChars) +
                      " to " + std::to_string(end_no - 1) + ")");
    }
    r.ok = true;
    r.length = *n;
    r.end_line = end_no;
    return r;
}

}  // namespace tamok::cli
