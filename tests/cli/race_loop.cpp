// SPDX-License-Identifier: Apache-2.0 OR MIT
// Many commands at once against a half-installed key pair:
//
//   race_loop TOOL FOLDER ROUNDS COMMANDS
//
// Each round puts in the folder what a keygen killed between installing
// the public key and the secret key leaves: with -f (odd rounds) the new
// public key in place beside the old secret key, the new secret key under
// its temporary name and the journal; without -f (even rounds) no secret
// key, the public key linked and still under its temporary name too, and
// the journal. Then COMMANDS `sign` processes start at the same moment in
// that folder. Every one must exit 0 with a signature by the new key, the
// folder must hold exactly the new pair with no temporary file and no
// journal, and exactly one of them must report that it finished the pair
// (nothing else on standard error). Exit status 1 at the first violation;
// the figures (rounds, commands, time) on standard output.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "cli/armor.h"
#include "cli/sets.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using tamok::cli::Kind;

std::string tool;

[[noreturn]] void violation(const std::string& what) {
    std::fprintf(stderr, "race_loop: %s\n", what.c_str());
    std::exit(1);
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put(const std::string& path, const std::string& text, mode_t mode) {
    fs::remove(path);
    { std::ofstream(path, std::ios::binary) << text; }
    ::chmod(path.c_str(), mode);
}

pid_t spawn(const std::vector<std::string>& args, const std::string& err_file) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    if (posix_spawn(&pid, tool.c_str(), &fa, nullptr, argv.data(), environ) != 0) violation("cannot start " + tool);
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

int wait_for(pid_t pid) {
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0) {
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// The bytes of an armored file of the kind (of its first block: a
// signature's trusted comment follows in a second).
std::vector<uint8_t> body(const std::string& text, Kind kind, const tamok::cli::SetOps*& set) {
    std::vector<uint8_t> bytes(20000);
    std::string_view rest;
    const auto r = tamok::cli::armor_read(text, bytes, &rest);
    if (!r.ok || r.header.kind != kind) return {};
    set = tamok::cli::find_set(r.header.set);
    bytes.resize(r.length);
    return bytes;
}

// The journal keygen writes (its documented layout, absolute names).
std::string journal(bool replace, const std::string& pub_tmp, const std::string& sec_tmp) {
    std::string t = "tamok-sign key pair journal 1\n";
    t += replace ? "rename\n" : "link\n";
    for (const std::string* p : {&pub_tmp, &sec_tmp}) t += std::to_string(p->size()) + " " + *p + "\n";
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: race_loop TOOL FOLDER ROUNDS COMMANDS\n");
        return 2;
    }
    tool = fs::absolute(argv[1]).string();
    const std::string folder = argv[2];
    const int rounds = std::atoi(argv[3]);
    const int commands = std::atoi(argv[4]);
    fs::remove_all(folder);
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    fs::current_path(folder);
    const std::string here = fs::current_path().string();

    { std::ofstream("m") << "the message of the race loop\n"; }
    for (const char* name : {"old", "new"}) {
        const std::string n = name;
        const pid_t pid = spawn({"keygen", "-W", "-S", "A", "-p", n + ".pub", "-s", n + ".key"}, "keygen.err");
        if (wait_for(pid) != 0) violation("keygen failed: " + slurp("keygen.err"));
    }
    const std::string old_key = slurp("old.key"), new_key = slurp("new.key"), new_pub = slurp("new.pub");
    const tamok::cli::SetOps* set = nullptr;
    const std::vector<uint8_t> pk = body(new_pub, Kind::public_key, set);
    const std::string msg = slurp("m");

    const auto t0 = std::chrono::steady_clock::now();
    int finished_notes = 0;
    for (int round = 0; round < rounds; ++round) {
        const std::string when = "round " + std::to_string(round);
        const bool replace = round % 2 == 1;
        const std::string pub_tmp = here + "/k.pub.tamok-tmp-" + (replace ? "aaaaaaaaaaaa" : "bbbbbbbbbbbb");
        const std::string sec_tmp = here + "/k.key.tamok-tmp-" + (replace ? "cccccccccccc" : "dddddddddddd");
        fs::remove("k.key");
        put("k.pub", new_pub, 0644);
        if (replace) {
            put("k.key", old_key, 0600);
        } else {
            fs::create_hard_link("k.pub", pub_tmp);
        }
        put(sec_tmp, new_key, 0600);
        put("k.key.tamok-journal", journal(replace, pub_tmp, sec_tmp), 0600);

        std::vector<pid_t> pids;
        for (int i = 0; i < commands; ++i) {
            const std::string n = std::to_string(i);
            pids.push_back(spawn({"sign", "-s", "k.key", "-o", "s" + n + ".sig", "m"}, "s" + n + ".err"));
        }
        for (int i = 0; i < commands; ++i) {
            const std::string n = std::to_string(i);
            const int status = wait_for(pids[static_cast<std::size_t>(i)]);
            const std::string err = slurp("s" + n + ".err");
            if (status != 0) violation(when + ": sign " + n + " exited with " + std::to_string(status) + ": " + err);
            if (err.starts_with("tamok-sign: finished the key pair ") && err.find('\n') == err.size() - 1) {
                ++finished_notes;
            } else if (!err.empty()) {
                violation(when + ": sign " + n + " wrote: " + err);
            }
            const tamok::cli::SetOps* sig_set = nullptr;
            const std::vector<uint8_t> sig = body(slurp("s" + n + ".sig"), Kind::signature, sig_set);
            if (sig_set != set ||
                set->verify(pk.data(), pk.size(), sig.data(), sig.size(),
                            reinterpret_cast<const uint8_t*>(msg.data()), msg.size()) != 0) {
                violation(when + ": the signature of sign " + n + " is not one by the new key");
            }
        }
        if (slurp("k.key") != new_key || slurp("k.pub") != new_pub) violation(when + ": the folder holds another pair");
        for (const auto& e : fs::directory_iterator(".")) {
            const std::string name = e.path().filename().string();
            if (name.find(".tamok-tmp-") != std::string::npos || name.ends_with(".tamok-journal")) {
                violation(when + ": " + name + " left behind");
            }
        }
        if (finished_notes != round + 1) violation(when + ": not exactly one command finished the pair");
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("race_loop: %d rounds of %d concurrent sign commands against a half-installed pair (%d with -f, %d "
                "without): the new pair every time, %d signatures by it, in %.1f s (%.0f ms a round)\n",
                rounds, commands, rounds / 2, rounds - rounds / 2, rounds * commands, seconds,
                1000 * seconds / rounds);
    return 0;
}
