// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "cli/args.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <cstdlib>

#include "cli/armor.h"
#include "cli/failure.h"

namespace tamok::cli {
namespace {

constexpr std::string_view kUsage =
    "Usage:\n"
    "  tamok-sign keygen [-S A|B|C] [-p PUBFILE] [-s KEYFILE] [-f] [-W] [-c COMMENT]\n"
    "                    [--passphrase-fd N]\n"
    "  tamok-sign sign   [-s KEYFILE] [-o SIGFILE|-] [-c COMMENT] [-t TEXT|-T] [-q]\n"
    "                    [--passphrase-fd N] FILE|-\n"
    "  tamok-sign verify [-p PUBFILE]... [-x SIGFILE|-] [-q] FILE|-\n"
    "  tamok-sign pubkey [-s KEYFILE] [-p PUBFILE|-] [-f] [--passphrase-fd N]\n"
    "  tamok-sign export -s KEYFILE --pkcs8 -W [-o FILE|-] [-f] [--passphrase-fd N]\n"
    "  tamok-sign export -p PUBFILE --spki [-o FILE|-] [-f]\n"
    "  tamok-sign kat    [-S A|B|C] [-n COUNT]\n"
    "  tamok-sign help [COMMAND] | --help | --version\n"
    "\n"
    "  keygen  make a key pair (set B unless -S says otherwise)\n"
    "  sign    sign the bytes of FILE (- reads standard input)\n"
    "  verify  check a signature of FILE with one of the public keys\n"
    "  pubkey  write the public key of a secret key again\n"
    "  export  write a key as PKCS#8 or SubjectPublicKeyInfo (PEM), for OpenSSL\n"
    "  kat     print COUNT known-answer records (default 100) of a set\n"
    "\n"
    "Defaults: PUBFILE tamok-sign.pub; KEYFILE ~/.tamok-sign/tamok-sign.key, or\n"
    "tamok-sign.key in the folder $TAMOK_SIGN_HOME names; SIGFILE FILE.sig.\n"
    "The secret key is kept under a passphrase, asked on the terminal or read\n"
    "from --passphrase-fd N (keygen -W writes it without one).\n"
    "The set of sign and verify comes from the key file; they also take PKCS#8\n"
    "and SubjectPublicKeyInfo PEM files (openssl genpkey's keys).\n"
    "Files are written whole under a temporary name beside their target\n"
    "(TARGET.tamok-tmp-...) and then installed; keygen keeps a journal\n"
    "KEYFILE.tamok-journal while it installs the pair, and the next command with\n"
    "that key finishes or drops what a killed run left. Only regular files are\n"
    "read as keys and signatures or replaced, and no output may be an input.\n"
    "The folder of KEYFILE and KEYFILE must be owned by you (or root), and no one\n"
    "else may write them.\n"
    "tamok-sign COMMAND -h tells more about a command.\n"
    "Exit status: 0 success, 1 the signature does not verify, 2 any other error.\n";

constexpr std::string_view kKeygenUsage =
    "Usage: tamok-sign keygen [-S A|B|C] [-p PUBFILE] [-s KEYFILE] [-f] [-W]\n"
    "                         [-c COMMENT] [--passphrase-fd N]\n"
    "\n"
    "Makes a key pair and prints its key id, both file names and the command\n"
    "that verifies with the new public key.\n"
    "\n"
    "  -S SET             parameter set A, B or C (default B)\n"
    "  -p PUBFILE         the public key (default tamok-sign.pub)\n"
    "  -s KEYFILE         the secret key (default ~/.tamok-sign/tamok-sign.key, or\n"
    "                     tamok-sign.key in $TAMOK_SIGN_HOME; the folder is made\n"
    "                     with mode 0700)\n"
    "  -f                 replace existing files\n"
    "  -W                 write the secret key without a passphrase\n"
    "  -c COMMENT         a Comment line in both files (UTF-8, one line, at most\n"
    "                     1024 bytes; not signed)\n"
    "  --passphrase-fd N  read the passphrase as one line from file descriptor N\n"
    "                     (otherwise it is asked twice on the terminal)\n"
    "\n"
    "The secret key file holds the key's 64-byte seed, encrypted with\n"
    "XChaCha20-Poly1305 under a key Argon2id derives from the passphrase.\n";

constexpr std::string_view kSignUsage =
    "Usage: tamok-sign sign [-s KEYFILE] [-o SIGFILE|-] [-c COMMENT] [-t TEXT|-T]\n"
    "                       [-q] [--passphrase-fd N] FILE|-\n"
    "\n"
    "Signs the bytes of FILE (- reads standard input, and then needs -o) and\n"
    "prints \"Signature of FILE written to SIGFILE (key ID)\" (nothing with -o -).\n"
    "\n"
    "  -s KEYFILE         the secret key (default ~/.tamok-sign/tamok-sign.key, or\n"
    "                     tamok-sign.key in $TAMOK_SIGN_HOME)\n"
    "  -o SIGFILE         the signature file (default FILE.sig); - writes it to\n"
    "                     standard output\n"
    "  -c COMMENT         a Comment line (UTF-8, one line, at most 1024 bytes; not\n"
    "                     signed)\n"
    "  -t TEXT            the trusted comment, signed with the signature and shown\n"
    "                     by verify (default: timestamp:TIME file:NAME, the time in\n"
    "                     UTC and FILE's name)\n"
    "  -T                 no trusted comment\n"
    "  -q                 print nothing\n"
    "  --passphrase-fd N  read the passphrase as one line from file descriptor N\n"
    "                     (otherwise it is asked on the terminal)\n"
    "\n"
    "KEYFILE must be a regular file that group and others may neither read nor\n"
    "write (chmod 600 KEYFILE), in a folder no one else may write, both owned by\n"
    "you or root. The key is checked before it signs: its public key is made\n"
    "from it (one key derivation).\n";

constexpr std::string_view kVerifyUsage =
    "Usage: tamok-sign verify [-p PUBFILE]... [-x SIGFILE|-] [-q] FILE|-\n"
    "\n"
    "Checks the signature of FILE (- reads standard input, and then needs -x)\n"
    "and prints \"Signature verified (key ID)\" with the id of the key that\n"
    "verified it, then \"Trusted comment: TEXT\" if the signature has one (and\n"
    "its signature verifies too).\n"
    "\n"
    "  -p PUBFILE  a public key (default tamok-sign.pub); more than one -p\n"
    "              accepts a signature by any of them\n"
    "  -x SIGFILE  the signature file (default FILE.sig); - reads it from\n"
    "              standard input, and FILE must then be a file\n"
    "  -q          print nothing, only the exit status tells\n"
    "\n"
    "Exit status: 0 verified, 1 the signature does not verify (or is by another\n"
    "key), 2 any other error.\n";

// This is the one command where -p may be "-", see dash_allowed.
constexpr std::string_view kPubkeyUsage =
    "Usage: tamok-sign pubkey [-s KEYFILE] [-p PUBFILE|-] [-f] [--passphrase-fd N]\n"
    "\n"
    "Writes the public key of a secret key again (after the public key file was\n"
    "lost, say).\n"
    "\n"
    "  -s KEYFILE         the secret key (default ~/.tamok-sign/tamok-sign.key, or\n"
    "                     tamok-sign.key in $TAMOK_SIGN_HOME)\n"
    "  -p PUBFILE         the public key to write (default tamok-sign.pub); -\n"
    "                     writes it to standard output\n"
    "  -f                 replace an existing PUBFILE\n"
    "  --passphrase-fd N  read the passphrase as one line from file descriptor N\n";

constexpr std::string_view kExportUsage =
    "Usage: tamok-sign export -s KEYFILE --pkcs8 -W [-o FILE|-] [-f]\n"
    "                         [--passphrase-fd N]\n"
    "       tamok-sign export -p PUBFILE --spki [-o FILE|-] [-f]\n"
    "\n"
    "Writes a key in the standard forms OpenSSL reads (with the tamok provider):\n"
    "the secret key's seed as PKCS#8 PrivateKeyInfo (\"-----BEGIN PRIVATE KEY-----\"),\n"
    "the public key as SubjectPublicKeyInfo (\"-----BEGIN PUBLIC KEY-----\"). The\n"
    "key id stays the same.\n"
    "\n"
    "  -s KEYFILE         the secret key (a key file of tamok-sign keygen, or a\n"
    "                     PKCS#8 file)\n"
    "  -p PUBFILE         the public key (a tamok-sign public key file, or a\n"
    "                     SubjectPublicKeyInfo file)\n"
    "  --pkcs8            write the secret key as PKCS#8\n"
    "  --spki             write the public key as SubjectPublicKeyInfo\n"
    "  -W                 write the PKCS#8 key without a passphrase (required)\n"
    "  -o FILE            the file to write (default -: standard output); a\n"
    "                     PKCS#8 file is made with mode 0600\n"
    "  -f                 replace an existing FILE\n"
    "  --passphrase-fd N  read KEYFILE's passphrase as one line from descriptor N\n"
    "\n"
    "An encrypted PKCS#8 key needs PBES2's ciphers (PBKDF2, AES-CBC), which\n"
    "tamok-sign does not carry: it writes PKCS#8 only without a passphrase (-W),\n"
    "for openssl pkcs8 -topk8 to encrypt. A secret key file that holds an\n"
    "expanded key (as older versions wrote) has no seed and cannot be PKCS#8.\n";

// The limit is written out in this text while the parser takes it from kMaxKatCount, so a change
// has to touch both.
constexpr std::string_view kKatUsage =
    "Usage: tamok-sign kat [-S A|B|C] [-n COUNT]\n"
    "\n"
    "Prints COUNT known-answer records (default 100, at most 100000) of a set\n"
    "(default B), as the files in tests/kat.\n";

// Puts the command before the message and points to its help: for "sign" and "no FILE given" the
// text is "sign: no FILE given (see tamok-sign sign -h)". With an empty command there is no prefix
// and the pointer is to tamok-sign --help.
[[noreturn]] void usage_error(std::string_view command, const std::string& what) {
    std::string m;
    if (!command.empty()) m.append(command).append(": ");
    std::string see = command.empty() ? "tamok-sign --help" : "tamok-sign " + std::string(command) + " -h";
    fail(m + what + " (see " + see + ")");
}

// Options of each command. Letters in `valued` take a value; 'P' stands for
// --passphrase-fd.
constexpr std::string_view kValued = "SpsoxnPct";

// The long options without a value, by the letter that stands for them.
struct LongFlag {
    std::string_view name;
    char opt;
};
constexpr LongFlag kLongFlags[] = {{"--pkcs8", '8'}, {"--spki", 'I'}};

std::string_view allowed_options(Command c) {
    switch (c) {
        case Command::keygen: return "SpsfWPc";
        case Command::sign: return "soPctTq";
        case Command::verify: return "pxq";
        case Command::pubkey: return "spfP";
        case Command::export_key: return "spofWP8I";
        case Command::kat: return "Sn";
        default: return "";
    }
}

std::optional<Command> command_named(std::string_view name) {
    if (name == "keygen") return Command::keygen;
    if (name == "sign") return Command::sign;
    if (name == "verify") return Command::verify;
    if (name == "pubkey") return Command::pubkey;
    if (name == "export") return Command::export_key;
    if (name == "kat") return Command::kat;
    return std::nullopt;
}

std::string option_name(char opt) {
    if (opt == 'P') return "--passphrase-fd";
    for (const LongFlag& f : kLongFlags) {
        if (f.opt == opt) return std::string(f.name);
    }
    return std::string("-") + opt;
}

// Whether "-" may stand for standard input or output as the value of opt.
bool dash_allowed(Command c, char opt) {
    return (c == Command::sign && opt == 'o') || (c == Command::verify && opt == 'x') ||
           (c == Command::pubkey && opt == 'p') || (c == Command::export_key && opt == 'o');
}

// HOME comes first, then the password database entry of the real user id; an empty string counts
// as missing in both. The function can end without a return after fail because fail does not come
// back.
std::string home_folder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    // The entry lives in storage owned by the C library, so the path is copied into the returned
    // string at once.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    fail("no home folder for the secret key: give -s KEYFILE or set TAMOK_SIGN_HOME");
}

}  // namespace

std::string_view usage_text() { return kUsage; }

std::string_view usage_text(Command command) {
    switch (command) {
        case Command::keygen: return kKeygenUsage;
        case Command::sign: return kSignUsage;
        case Command::verify: return kVerifyUsage;
        case Command::pubkey: return kPubkeyUsage;
        case Command::export_key: return kExportUsage;
        case Command::kat: return kKatUsage;
        default: return kUsage;
    }
}

// With TAMOK_SIGN_HOME=/k the result is /k/tamok-sign.key, without the .tamok-sign folder that the
// home folder gets. An empty variable counts as unset. The home folder is looked up only when
// needed, so a user without one can still set the variable.
std::string default_secret_key() {
    const char* dir = std::getenv("TAMOK_SIGN_HOME");
    if (dir && *dir) return std::string(dir) + "/tamok-sign.key";
    return home_folder() + "/.tamok-sign/tamok-sign.key";
}

Args parse_args(std::span<const std::string_view> argv) {
    Args a;
    if (argv.empty()) usage_error("", "no command given");
    const std::string_view name = argv[0];
    if (name == "--help" || name == "-h" || name == "help") {
        a.command = Command::help;
        if (name == "help" && argv.size() > 1) {
            if (argv.size() > 2) usage_error("help", "more than one COMMAND given");
            a.help_for = command_named(argv[1]);
            if (!a.help_for) usage_error("help", "unknown command '" + std::string(argv[1]) + "'");
        }
        return a;
    }
    if (name == "--version") {
        a.command = Command::version;
        return a;
    }
    const std::optional<Command> named = command_named(name);
    if (!named) usage_error("", "unknown command '" + std::string(name) + "'");
    a.command = *named;

    // -h or --help anywhere among the options asks for the command's usage,
    // whatever else is on the line.
    for (std::size_t i = 1; i < argv.size() && argv[i] != "--"; ++i) {
        if (argv[i] == "-h" || argv[i] == "--help") {
            a.help_for = a.command;
            a.command = Command::help;
            return a;
        }
    }

    const std::string_view allowed = allowed_options(a.command);
    std::string seen;
    std::optional<std::string> operand;
    bool options_done = false;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string_view arg = argv[i];
        if (!options_done && arg == "--") {
            options_done = true;
            continue;
        }
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            if (operand) usage_error(name, "more than one FILE given");
            operand = std::string(arg);
            continue;
        }
        char opt = arg[1];
        std::string_view value;
        bool inline_value = false;
        if (arg.starts_with("--")) {
            // The one long option; its value follows as "=N" or as the next argument.
            constexpr std::string_view kFd = "--passphrase-fd";
            const auto flag = std::find_if(std::begin(kLongFlags), std::end(kLongFlags),
                                           [&](const LongFlag& f) { return f.name == arg; });
            if (flag != std::end(kLongFlags)) {
                opt = flag->opt;
            } else if (arg == kFd) {
                opt = 'P';
            } else if (arg.starts_with(kFd) && arg[kFd.size()] == '=') {
                opt = 'P';
                value = arg.substr(kFd.size() + 1);
                inline_value = true;
            } else {
                usage_error(name, "unknown option '" + std::string(arg) + "'");
            }
            if (allowed.find(opt) == std::string_view::npos) {
                usage_error(name, "unknown option '" + std::string(arg) + "'");
            }
        } else {
            if (opt == 'P' || opt == '8' || opt == 'I' || allowed.find(opt) == std::string_view::npos) {
                usage_error(name, "unknown option '" + std::string(arg) + "'");
            }
            value = arg.substr(2);
            inline_value = !value.empty();
        }
        // -p may be given more than once to verify: any of the keys will do.
        const bool repeatable = opt == 'p' && a.command == Command::verify;
        if (!repeatable && seen.find(opt) != std::string::npos) {
            usage_error(name, "option " + option_name(opt) + " given twice");
        }
        seen += opt;
        const bool valued = kValued.find(opt) != std::string_view::npos;
        if (!valued) {
            if (opt == '8' || opt == 'I') {
                (opt == '8' ? a.pkcs8 : a.spki) = true;
                continue;
            }
            if (arg.size() != 2) usage_error(name, "unknown option '" + std::string(arg) + "'");
            if (opt == 'f') a.force = true;
            if (opt == 'q') a.quiet = true;
            if (opt == 'W') a.no_passphrase = true;
            if (opt == 'T') a.no_trusted_comment = true;
            continue;
        }
        // The value: the rest of this argument (-sKEY) or the next one.
        if (!inline_value) {
            if (i + 1 >= argv.size()) usage_error(name, "option " + option_name(opt) + " needs a value");
            value = argv[++i];
        }
        if (value.empty()) usage_error(name, "option " + option_name(opt) + " has an empty value");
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
            case 'P': {
                int fd = -1;
                const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), fd);
                if (ec != std::errc{} || end != value.data() + value.size() || fd < 0) {
                    usage_error(name, "--passphrase-fd needs a file descriptor number, not '" + std::string(value) +
                                          "'");
                }
                a.passphrase_fd = fd;
                break;
            }
            case 'c':
            case 't': {
                const bool trusted = opt == 't';
                const std::string why = comment_problem(value, trusted);
                if (!why.empty()) {
                    usage_error(name, std::string(trusted ? "the trusted comment " : "the comment ") + why);
                }
                (trusted ? a.trusted_comment : a.comment) = std::string(value);
                break;
            }
            default: {
                // File names; "-" (standard input or output) only where it is a stream.
                if (value == "-" && !dash_allowed(a.command, opt)) {
                    usage_error(name, "option -" + std::string(1, opt) + " needs a file name, not '-'");
                }
                std::string v(value);
                if (opt == 'p') {
                    if (a.public_keys.empty()) a.public_key = v;
                    a.public_keys.push_back(v);
                }
                if (opt == 's') a.secret_key = v;
                if (opt == 'o' && a.command == Command::export_key) {
                    a.output = v;
                } else if (opt == 'o' || opt == 'x') {
                    a.signature = v;
                }
                break;
            }
        }
    }
    if (a.public_keys.empty()) a.public_keys.push_back(a.public_key);

    const bool needs_file = a.command == Command::sign || a.command == Command::verify;
    if (needs_file && !operand) usage_error(name, "no FILE given (- for standard input)");
    if (!needs_file && operand) usage_error(name, "unexpected argument '" + *operand + "'");
    if (needs_file) {
        a.message = *operand;
        if (a.message == "-" && !a.signature) {
            usage_error(name, std::string("a message on standard input needs ") +
                                  (a.command == Command::sign ? "-o SIGFILE" : "-x SIGFILE"));
        }
        if (a.command == Command::verify && a.message == "-" && a.signature == "-") {
            usage_error(name, "with -x - the signature comes from standard input, so FILE must be a file");
        }
    }
    if (a.trusted_comment && a.no_trusted_comment) {
        usage_error(name, "-t gives a trusted comment and -T asks for none: give one of them");
    }
    if (a.command == Command::export_key) {
        if (a.pkcs8 == a.spki) usage_error(name, "give one of --pkcs8 (with -s) and --spki (with -p)");
        if (a.pkcs8 && seen.find('p') != std::string::npos) usage_error(name, "--pkcs8 writes the secret key: -s, not -p");
        if (a.spki && seen.find('s') != std::string::npos) usage_error(name, "--spki writes the public key: -p, not -s");
        if (a.spki && (a.no_passphrase || a.passphrase_fd)) usage_error(name, "--spki writes a public key: no passphrase");
        if (a.pkcs8 && !a.no_passphrase) {
            fail("export: an encrypted PKCS#8 key needs PBES2's ciphers (PBKDF2, AES-CBC), which tamok-sign does not "
                 "carry; write it without a passphrase with -W, to a file only you may read, and encrypt it with "
                 "openssl pkcs8 -topk8 -v2 aes-256-cbc -provider tamok -provider default -in FILE -out FILE.enc");
        }
    } else if (a.no_passphrase && a.passphrase_fd) {
        usage_error(name, "-W writes the key without a passphrase: --passphrase-fd is not needed");
    }
    const bool needs_secret = a.command == Command::keygen || a.command == Command::sign ||
                              a.command == Command::pubkey || (a.command == Command::export_key && a.pkcs8);
    if (needs_secret && a.secret_key.empty()) {
        a.secret_key = default_secret_key();
        a.secret_key_default = true;
    }
    if ((a.command == Command::keygen || a.command == Command::pubkey) && a.public_key == a.secret_key) {
        usage_error(name, "the public and the secret key file are the same");
    }
    return a;
}

}  // namespace tamok::cli
