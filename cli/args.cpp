// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "cli/args.h"

#include <charconv>

#include "cli/failure.h"

namespace tamok::cli {
namespace {

constexpr std::string_view kUsage =
    "Usage:\n"
    "  tamok-sign keygen [-S A|B|C] [-p PUBFILE] [-s KEYFILE] [-f]\n"
    "  tamok-sign sign   [-s KEYFILE] [-o SIGFILE] FILE|-\n"
    "  tamok-sign verify [-p PUBFILE] [-x SIGFILE] [-q] FILE|-\n"
    "  tamok-sign kat    [-S A|B|C] [-n COUNT]\n"
    "  tamok-sign --help | --version\n"
    "\n"
    "  keygen  make a key pair (set B unless -S says otherwise); -f replaces existing files\n"
    "  sign    sign the bytes of FILE (- reads standard input and needs -o)\n"
    "  verify  check a signature of FILE (- reads standard input and needs -x)\n"
    "  kat     print COUNT known-answer records (default 100) of a set\n"
    "\n"
    "Defaults: PUBFILE tamok-sign.pub, KEYFILE tamok-sign.key, SIGFILE FILE.sig.\n"
    "The set of sign and verify comes from the key file.\n"
    "Exit status: 0 success, 1 the signature does not verify, 2 any other error.\n";

[[noreturn]] void usage_error(std::string_view command, const std::string& what) {
    std::string m;
    if (!command.empty()) m.append(command).append(": ");
    fail(m + what + " (see tamok-sign --help)");
}

// Options of each command. Letters in `valued` take a value.
constexpr std::string_view kValued = "Spsoxn";

std::string_view allowed_options(Command c) {
    switch (c) {
        case Command::keygen: return "Spsf";
        case Command::sign: return "so";
        case Command::verify: return "pxq";
        case Command::kat: return "Sn";
        default: return "";
    }
}

}  // namespace

std::string_view usage_text() { return kUsage; }

Args parse_args(std::span<const std::string_view> argv) {
    Args a;
    if (argv.empty()) usage_error("", "no command given");
    const std::string_view name = argv[0];
    if (name == "--help" || name == "-h" || name == "help") {
        a.command = Command::help;
        return a;
    }
    if (name == "--version") {
        a.command = Command::version;
        return a;
    }
    if (name == "keygen") {
        a.command = Command::keygen;
    } else if (name == "sign") {
        a.command = Command::sign;
    } else if (name == "verify") {
        a.command = Command::verify;
    } else if (name == "kat") {
        a.command = Command::kat;
    } else {
        usage_error("", "unknown command '" + std::string(name) + "'");
    }

    const std::string_view allowed = allowed_options(a.command);
    std::string seen;
    std::optional<std::string> operand;
    bool options_done = false;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" && !options_done) {
            a.command = Command::help;
            return a;
        }
        if (!options_done && arg == "--") {
            options_done = true;
            continue;
        }
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            if (operand) usage_error(name, "more than one FILE given");
            operand = std::string(arg);
            continue;
        }
        const char opt = arg[1];
        if (allowed.find(opt) == std::string_view::npos) {
            usage_error(name, "unknown option '" + std::string(arg) + "'");
        }
        if (seen.find(opt) != std::string::npos) usage_error(name, "option -" + std::string(1, opt) + " given twice");
        seen += opt;
        const bool valued = kValued.find(opt) != std::string_view::npos;
        if (!valued) {
            if (arg.size() != 2) usage_error(name, "unknown option '" + std::string(arg) + "'");
            (opt == 'f' ? a.force : a.quiet) = true;
            continue;
        }
        // The value: the rest of this argument (-sKEY) or the next one.
        std::string_view value = arg.substr(2);
        if (value.empty()) {
            if (i + 1 >= argv.size()) usage_error(name, "option -" + std::string(1, opt) + " needs a value");
            value = argv[++i];
        }
        if (value.empty()) usage_error(name, "option -" + std::string(1, opt) + " has an empty value");
        switch (opt) {
            case 'S':
                if (value.size() != 1 || std::string_view("ABCabc").find(value[0]) == std::string_view::npos) {
                    usage_error(name, "unknown set '" + std::string(value) + "' (A, B or C)");
                }
                a.set = static_cast<char>(value[0] & ~0x20);  // upper case
                break;
            case 'n': {
                unsigned long n = 0;
                const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
                if (ec != std::errc{} || end != value.data() + value.size() || n > kMaxKatCount) {
                    usage_error(name, "COUNT must be a number from 0 to " + std::to_string(kMaxKatCount));
                }
                a.count = n;
                break;
            }
            default: {
                // File names; "-" (standard input) is for the message only.
                if (value == "-") {
                    usage_error(name, "option -" + std::string(1, opt) + " needs a file name, not '-'");
                }
                std::string v(value);
                if (opt == 'p') a.public_key = v;
                if (opt == 's') a.secret_key = v;
                if (opt == 'o' || opt == 'x') a.signature = v;
                break;
            }
        }
    }

    const bool needs_file = a.command == Command::sign || a.command == Command::verify;
    if (needs_file && !operand) usage_error(name, "no FILE given (- for standard input)");
    if (!needs_file && operand) usage_error(name, "unexpected argument '" + *operand + "'");
    if (needs_file) {
        a.message = *operand;
        if (a.message == "-" && !a.signature) {
            usage_error(name, std::string("a message on standard input needs ") +
                                  (a.command == Command::sign ? "-o SIGFILE" : "-x SIGFILE"));
        }
    }
    if (a.command == Command::keygen && a.public_key == a.secret_key) {
        usage_error(name, "the public and the secret key file are the same");
    }
    return a;
}

}  // namespace tamok::cli
