// SPDX-License-Identifier: Apache-2.0 OR MIT
// The text armor of key and signature files:
//
//   -----BEGIN TAMOK-SIGN B PUBLIC KEY-----
//   Key-ID: 0123456789ABCDEF
//   Comment: free text, one line
//
//   <base64 of the bytes, 64 characters per line, the last line 1 to 64>
//   -----END TAMOK-SIGN B PUBLIC KEY-----
//
// with the set letter (A, B or C) and the kind (PUBLIC KEY, SECRET KEY or
// SIGNATURE). A signature file may go on with a second block, of the kind
// TRUSTED COMMENT, whose one header line is "Trusted-Comment: TEXT" and
// whose body is a signature of (the first block's signature || TEXT).
// The header lines (Key-ID and Comment, each at most once, in this order
// when the writer puts them in; Trusted-Comment in its block) and
// the blank line that ends them are optional: files without them, as older
// versions of the tool wrote them, are read as before. The writer ends every
// line with a newline.
//
// The reader is strict about what carries meaning (the BEGIN and END lines,
// the header names, the line lengths and the canonical base64 of the body)
// and forgiving about what does not: CRLF line endings, spaces and tabs at
// the end of any line, blank lines before the BEGIN line and after the END
// line, and a missing newline at the very end. Each refusal says what is
// wrong and in which line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/keyid.h"

namespace tamok::cli {

enum class Kind { public_key, secret_key, signature, trusted_comment };

// "public key", "secret key", "signature", "trusted comment" (for messages).
std::string_view kind_name(Kind kind);

inline constexpr std::size_t kArmorLineChars = 64;

// A comment is one line of at most this many bytes.
inline constexpr std::size_t kMaxCommentBytes = 1024;

// Why text cannot be a comment (empty if it can): it must be valid UTF-8
// (shortest forms, no surrogates), at most kMaxCommentBytes, without control
// characters but the tab. A trusted comment (trusted true) must also not
// begin or end with a blank, which the reader does not keep.
std::string comment_problem(std::string_view text, bool trusted);

// The header lines the writer puts in (none when all are empty).
struct ArmorFields {
    std::optional<KeyId> key_id;
    std::optional<std::string> comment;
    // The text of a TRUSTED COMMENT block (written there only).
    std::optional<std::string> trusted_comment;

};

// Bytes of the armored text of n bytes.
std::size_t armor_length(char set, Kind kind, std::size_t n, const ArmorFields& fields = {});

// Appends the armor of bytes to out. Reserve armor_length() bytes in out
// first and no reallocation leaves a copy of secret text behind.
void armor_append(char set, Kind kind, std::span<const uint8_t> bytes, std::string& out,
                  const ArmorFields& fields = {});

struct ArmorHeader {
    char set = 0;  // 'A', 'B' or 'C'
    Kind kind = Kind::public_key;
};

struct ArmorResult {
    bool ok = false;
    ArmorHeader header;
    std::optional<KeyId> key_id;  // the Key-ID line, if there is one
    std::size_t key_id_line = 0;  // its line number
    std::string comment;          // the Comment line's text (untrusted)
    std::optional<std::string> trusted_comment;  // the Trusted-Comment line's text (its block's)
    std::size_t end_line = 0;     // the number of the END line
    std::size_t length = 0;       // decoded bytes in out
    std::string error;            // why the text was refused, when !ok
};

// Parses text, decoding into out (which bounds the length). On failure the
// error says what is wrong and where (line numbers from 1).
//
// The body of a secret key file is secret: the reader's decisions on body
// characters depend only on whether a character is a line end, a blank, a
// colon or a dash (the file's layout, public), and the base64 decoding of
// the body itself is constant-time.
//
// With rest, the text after the END line is not checked but left in *rest
// (for a block that follows); first_line numbers the first line of text
// (a block that follows is numbered on from its file's earlier lines).
ArmorResult armor_read(std::string_view text, std::span<uint8_t> out, std::string_view* rest = nullptr,
                       std::size_t first_line = 1);

}  // namespace tamok::cli
