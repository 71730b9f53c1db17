// SPDX-License-Identifier: Apache-2.0 OR MIT
// The command line of tamok-sign.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tamok::cli {

enum class Command { keygen, sign, verify, kat, help, version };

struct Args {
    Command command = Command::help;
    char set = 'B';                        // -S (keygen, kat)
    std::string public_key = "tamok-sign.pub";   // -p
    std::string secret_key = "tamok-sign.key";   // -s
    bool force = false;                    // -f (keygen)
    bool quiet = false;                    // -q (verify)
    std::optional<std::string> signature;  // -o (sign), -x (verify); default FILE.sig
    std::string message;                   // FILE or "-" (sign, verify)
    unsigned long count = 100;             // -n (kat)

    // The signature file: -o / -x, or FILE.sig.
    std::string signature_path() const { return signature ? *signature : message + ".sig"; }
};

inline constexpr unsigned long kMaxKatCount = 100000;

// Parses the arguments after the program name. Throws Failure (status 2)
// with a one-line reason for anything it does not accept.
Args parse_args(std::span<const std::string_view> argv);

// The text of --help.
std::string_view usage_text();

}  // namespace tamok::cli
