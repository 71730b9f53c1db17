// SPDX-License-Identifier: Apache-2.0 OR MIT
// Kills tamok-sign with SIGKILL at random moments of keygen, keygen -f and
// sign, and checks the folder after each kill and again after the next
// command there:
//
//   kill_loop TOOL FOLDER RUNS [SET]
//
// (set A unless SET says otherwise).
// The delays are drawn from 0 to 1.3 times the time an unkilled run takes, so
// that kills land in every phase (writing, syncing, journal, installing) and
// some runs finish. Right after a kill every key and signature file present
// is complete and valid, the old secret key is still there while the old
// public key is, and every secret key file, temporary ones included, has mode
// 0600 although the runs have umask 0; after the next command (sign, which finishes or drops what
// a killed keygen left) the pair is the old or a new one that belongs
// together, and no temporary file or journal is left. Prints counts per
// command (old or new pair after the next command; old or new signature
// right after the kill); exit status 1 at the first violation.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli/armor.h"
#include "cli/sets.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using tamok::cli::Kind;
using Clock = std::chrono::steady_clock;

std::string tool;

[[noreturn]] void violation(const std::string& what) {
    std::fprintf(stderr, "kill_loop: %s\n", what.c_str());
    std::exit(1);
}

std::optional<std::string> slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Object {
    const tamok::cli::SetOps* set = nullptr;
    std::vector<uint8_t> bytes;
};

// The object in the file if it is complete and valid: its armor, kind and length.
std::optional<Object> parse(const std::string& path, Kind kind) {
    const auto text = slurp(path);
    if (!text) return std::nullopt;
    Object o;
    o.bytes.resize(20000);
    // A signature may go on with its trusted comment's block (checked by the
    // tool's own tests); the first block is that of the message.
    std::string_view rest;
    const auto r = tamok::cli::armor_read(*text, o.bytes, kind == Kind::signature ? &rest : nullptr);
    if (!r.ok || r.header.kind != kind) return std::nullopt;
    o.set = tamok::cli::find_set(r.header.set);
    // A secret key without a passphrase (keygen -W): version 1, protection
    // 0, the key id, then the seed at byte 10, expanded here.
    if (kind == Kind::secret_key && r.length == 74 && o.bytes[0] == 1 && o.bytes[1] == 0) {
        std::vector<uint8_t> pk(o.set->pk_bytes), sk(o.set->sk_bytes);
        uint64_t pl = 0, sl = 0;
        if (o.set->keygen_from_seed(o.bytes.data() + 10, 64, pk.data(), &pl, sk.data(), &sl) != 0) return std::nullopt;
        o.bytes = sk;
        return o;
    }
    const uint64_t want = kind == Kind::public_key ? o.set->pk_bytes : kind == Kind::secret_key ? o.set->sk_bytes
                                                                                               : o.set->sig_bytes;
    if (r.length != want) return std::nullopt;
    if (kind == Kind::signature && !rest.empty()) {
        std::vector<uint8_t> second(20000);
        const auto t = tamok::cli::armor_read(rest, second);
        if (!t.ok || t.header.kind != Kind::trusted_comment || t.length != want) return std::nullopt;
    }
    o.bytes.resize(r.length);
    return o;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool belong(const Object& pk, const Object& sk) {
    std::vector<uint8_t> from(pk.set->pk_bytes);
    uint64_t len = 0;
    return pk.set == sk.set && sk.set->public_key_from_secret(sk.bytes.data(), sk.bytes.size(), from.data(), &len) == 0 &&
           from == pk.bytes;
}

// Runs the tool with args in the current folder, output to /dev/null; with
// a delay, kills it then. True if it was killed (rather than exited).
struct Outcome {
    bool killed = false;
    int status = 0;
};

Outcome run(const std::vector<std::string>& args, std::optional<std::chrono::microseconds> kill_after) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, tool.c_str(), &fa, nullptr, argv.data(), environ) != 0) violation("cannot start " + tool);
    posix_spawn_file_actions_destroy(&fa);
    if (kill_after) {
        std::this_thread::sleep_for(*kill_after);
        ::kill(pid, SIGKILL);
    }
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0) {
    }
    Outcome o;
    o.killed = WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL;
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return o;
}

// Every secret key in the folder, under its name or a temporary one, has
// no permission bits for group or others (the runs have umask 0, so the
// mode is the one the tool created the file with). The number of
// temporary secret keys seen.
int expect_private_secret_keys(const std::string& when) {
    int temporaries = 0;
    for (const auto& e : fs::directory_iterator(".")) {
        const std::string name = e.path().filename().string();
        if (name != "k.key" && !name.starts_with("k.key.tamok-tmp-")) continue;
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0) continue;
        if ((st.st_mode & 077) != 0) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
            violation(when + ": the secret key " + name + " has mode " + mode);
        }
        temporaries += name != "k.key" ? 1 : 0;
    }
    return temporaries;
}

// No temporary file and no journal in the folder.
void expect_clean(const std::string& when) {
    for (const auto& e : fs::directory_iterator(".")) {
        const std::string name = e.path().filename().string();
        if (name.find(".tamok-tmp-") != std::string::npos || name.ends_with(".tamok-journal")) {
            violation(when + ": " + name + " left behind");
        }
    }
}

void copy(const std::string& from, const std::string& to, mode_t mode) {
    fs::remove(to);
    fs::copy_file(from, to);
    ::chmod(to.c_str(), mode);
}

struct Counts {
    int runs = 0, killed = 0, journals = 0, half = 0, old_kept = 0, replaced = 0, secret_temporaries = 0;
};

void report(const char* what, const Counts& c) {
    std::printf("kill_loop: %-9s %3d runs, %3d killed; after the kill %2d with a journal, %2d with only the public "
                "key in place or a new public key beside the old secret key, %2d with a temporary secret key "
                "(mode 0600); then %3d old, %3d new\n",
                what, c.runs, c.killed, c.journals, c.half, c.secret_temporaries, c.old_kept, c.replaced);
}

const std::vector<std::string> kSign = {"sign", "-s", "k.key", "-o", "m.sig", "m"};

// The key pair after the next command: none (allowed_none) or a pair that
// belongs together; returns whether it is the old one.
bool check_pair_after_next(bool allowed_none, const std::string& when, const std::optional<std::string>& old_sk) {
    const bool has_pk = exists("k.pub"), has_sk = exists("k.key");
    if (!has_pk && !has_sk && allowed_none) return true;
    const auto pk = parse("k.pub", Kind::public_key);
    const auto sk = parse("k.key", Kind::secret_key);
    if (!pk || !sk) violation(when + ": after the next command the pair is incomplete");
    if (!belong(*pk, *sk)) violation(when + ": after the next command the secret key does not belong to the public key");
    return old_sk && slurp("k.key") == old_sk;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: kill_loop TOOL FOLDER RUNS [SET]\n");
        return 2;
    }
    tool = fs::absolute(argv[1]).string();
    const std::string folder = argv[2];
    const int runs = std::atoi(argv[3]);
    const std::string set = argc == 5 ? argv[4] : "A";
    fs::remove_all(folder);
    fs::create_directories(folder);
    // A key folder that no one else may write (the tool refuses others).
    ::chmod(folder.c_str(), 0700);
    // The tool's files get exactly the modes it creates them with.
    ::umask(0);
    fs::current_path(folder);
    std::random_device rd;
    const unsigned seed = rd();
    std::mt19937 rng(seed);
    std::printf("kill_loop: seed %u\n", seed);
    std::fflush(stdout);

    { std::ofstream("m") << "the message of the kill loop\n"; }
    // The old pair and an old signature, kept aside.
    if (run({"keygen", "-W", "-S", set, "-p", "old.pub", "-s", "old.key"}, std::nullopt).status != 0) violation("keygen failed");
    if (run({"sign", "-s", "old.key", "-o", "old.sig", "m"}, std::nullopt).status != 0) violation("sign failed");
    const auto old_sk = slurp("old.key"), old_pk = slurp("old.pub"), old_sig = slurp("old.sig");

    // The time of an unkilled run of each command (the median of five).
    const auto timed = [&](const std::vector<std::string>& args, auto&& setup) {
        std::vector<Clock::duration> t;
        for (int i = 0; i < 5; ++i) {
            setup();
            const auto t0 = Clock::now();
            if (run(args, std::nullopt).status != 0) violation("an unkilled run failed");
            t.push_back(Clock::now() - t0);
        }
        std::sort(t.begin(), t.end());
        return std::chrono::duration_cast<std::chrono::microseconds>(t[2]);
    };
    const auto fresh = [] {
        fs::remove("k.key");
        fs::remove("k.pub");
    };
    const auto old_pair = [&] {
        copy("old.key", "k.key", 0600);
        copy("old.pub", "k.pub", 0644);
    };
    const auto old_signature = [&] {
        old_pair();
        copy("old.sig", "m.sig", 0644);
    };
    const std::vector<std::string> keygen = {"keygen", "-W", "-S", set, "-p", "k.pub", "-s", "k.key"};
    std::vector<std::string> keygen_f = keygen;
    keygen_f.push_back("-f");

    struct Scenario {
        const char* name;
        const std::vector<std::string>* args;
        std::function<void()> setup;
    };
    const Scenario scenarios[] = {{"keygen", &keygen, fresh}, {"keygen -f", &keygen_f, old_pair},
                                  {"sign", &kSign, old_signature}};
    for (const Scenario& sc : scenarios) {
        const auto full = timed(*sc.args, sc.setup);
        std::printf("kill_loop: %-9s unkilled run %lld us, kills from 0 to %lld us\n", sc.name,
                    static_cast<long long>(full.count()), static_cast<long long>(full.count() * 13 / 10));
        std::uniform_int_distribution<long long> delay(0, full.count() * 13 / 10);
        Counts c;
        for (int i = 0; i < runs / 3; ++i) {
            sc.setup();
            const std::string when = std::string(sc.name) + " run " + std::to_string(i);
            const Outcome o = run(*sc.args, std::chrono::microseconds(delay(rng)));
            ++c.runs;
            c.killed += o.killed ? 1 : 0;
            if (!o.killed && o.status != 0) violation(when + ": exit status " + std::to_string(o.status));

            // Right after the kill: every file there is complete.
            const bool has_pk = exists("k.pub"), has_sk = exists("k.key");
            const auto pk = parse("k.pub", Kind::public_key);
            const auto sk = parse("k.key", Kind::secret_key);
            if (has_pk && !pk) violation(when + ": a partial or invalid public key file");
            if (has_sk && !sk) violation(when + ": a partial or invalid secret key file");
            c.journals += exists("k.key.tamok-journal") ? 1 : 0;
            c.secret_temporaries += expect_private_secret_keys(when) > 0 ? 1 : 0;
            if (sc.args != &kSign && pk && (!sk || !belong(*pk, *sk))) ++c.half;
            if (sc.args == &keygen_f) {
                if (!has_sk) violation(when + ": the secret key is gone");
                if (slurp("k.pub") == old_pk && slurp("k.key") != old_sk) {
                    violation(when + ": the old secret key is gone while the old public key is in place");
                }
            }
            if (sc.args == &kSign) {
                const auto sig = parse("m.sig", Kind::signature);
                if (!sig) violation(when + ": a partial or invalid signature file");
                const std::string msg = *slurp("m");
                if (sig->set->verify(pk->bytes.data(), pk->bytes.size(), sig->bytes.data(), sig->bytes.size(),
                                     reinterpret_cast<const uint8_t*>(msg.data()), msg.size()) != 0) {
                    violation(when + ": the signature file does not verify");
                }
                (slurp("m.sig") == old_sig ? c.old_kept : c.replaced) += 1;
            }

            // The next command in the folder finishes or drops what is left.
            const Outcome next = run(kSign, std::nullopt);
            const bool none_allowed = sc.args == &keygen;
            if (next.status != 0 && !(none_allowed && !exists("k.key"))) {
                violation(when + ": the next sign failed with status " + std::to_string(next.status));
            }
            const bool old = check_pair_after_next(none_allowed, when, sc.args == &keygen ? std::nullopt : old_sk);
            if (sc.args == &keygen) {
                (exists("k.key") ? c.replaced : c.old_kept) += 1;
            } else if (sc.args == &keygen_f) {
                (old ? c.old_kept : c.replaced) += 1;
            }
            expect_clean(when);
        }
        report(sc.name, c);
        if (c.killed == 0 || c.killed == c.runs) {
            std::printf("kill_loop: %s: %s run was killed; the delays missed a phase\n", sc.name,
                        c.killed == 0 ? "no" : "every");
        }
    }
    return 0;
}
