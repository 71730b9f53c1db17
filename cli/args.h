// SPDX-License-Identifier: Apache-2.0 OR MIT
// The command line of tamok-sign.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamok::cli {

enum class Command { keygen, sign, verify, pubkey, export_key, kat, help, version };

struct Args {
    Command command = Command::help;
    // help: the command whose usage is asked for (-h, --help, help CMD),
    // none for the whole tool's.
    std::optional<Command> help_for;
    char set = 'B';                              // -S (keygen, kat)
    std::string public_key = "tamok-sign.pub";   // -p (the first one)
    std::vector<std::string> public_keys;        // every -p of verify, in order ({public_key} by default)
    std::string secret_key;                      // -s, or the default below
    bool secret_key_default = false;             // no -s: the folder of the default may be made
    bool force = false;                          // -f (keygen, pubkey)
    bool quiet = false;                          // -q (sign, verify)
    bool no_passphrase = false;                  // -W (keygen)
    std::optional<int> passphrase_fd;            // --passphrase-fd N
    std::optional<std::string> signature;        // -o (sign), -x (verify); default FILE.sig; "-" stdout/stdin
    std::string message;                         // FILE or "-" (sign, verify)
    unsigned long count = 100;                   // -n (kat)
    std::optional<std::string> comment;          // -c (keygen, sign): the Comment line
    std::optional<std::string> trusted_comment;  // -t (sign); the default one unless -T
    bool no_trusted_comment = false;             // -T (sign)
    bool pkcs8 = false;                          // --pkcs8 (export): the secret key as PKCS#8
    bool spki = false;                           // --spki (export): the public key as SubjectPublicKeyInfo
    std::string output = "-";                    // -o (export); "-" standard output

    // The signature file: -o / -x, or FILE.sig.
    std::string signature_path() const { return signature ? *signature : message + ".sig"; }
};

inline constexpr unsigned long kMaxKatCount = 100000;

// The secret key's default: tamok-sign.key in $TAMOK_SIGN_HOME if that is
// set and not empty, otherwise ~/.tamok-sign/tamok-sign.key. Fails if there
// is no home folder to put it in.
std::string default_secret_key();

// Parses the arguments after the program name. Throws Failure (status 2)
// with a one-line reason for anything it does not accept.
Args parse_args(std::span<const std::string_view> argv);

// The text of --help: the whole tool's, or one command's.
std::string_view usage_text();
std::string_view usage_text(Command command);

}  // namespace tamok::cli
