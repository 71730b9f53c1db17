// SPDX-License-Identifier: Apache-2.0 OR MIT
// The kernel choice under each setting of TAMOK_SIGN_PORTABLE and
// TAMOK_SIGN_NO_AVX512. The choice is made once per process, so each case
// runs dispatch_probe in a fresh process with exactly those variables (the
// two are taken out of this process's environment first) and reads what it
// chose.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cpu.h"

extern char** environ;

namespace tamok {
namespace {

// What a setting allows: the portable kernels only, AVX2 at most, or the
// widest kernels this CPU has.
enum class allows { portable, avx2, widest };

struct env_case {
    const char* portable;   // TAMOK_SIGN_PORTABLE, or null for unset
    const char* no_avx512;  // TAMOK_SIGN_NO_AVX512, or null for unset
    allows expect;
};

// Only the value "1" switches anything off.
const env_case kCases[] = {
    {nullptr, nullptr, allows::widest}, {"1", nullptr, allows::portable}, {nullptr, "1", allows::avx2},
    {"1", "1", allows::portable},       {"0", nullptr, allows::widest},   {nullptr, "0", allows::widest},
    {"", "", allows::widest},           {"yes", "true", allows::widest},  {"1 ", " 1", allows::widest},
    {"0", "1", allows::avx2},
};

// The probe's line for a setting, on this CPU.
std::string expected_line(allows a) {
    const bool avx2 = a != allows::portable && cpu::avx2_supported();
    const bool avx512 = a == allows::widest && cpu::avx512_supported();
    // The portable table on a CPU with AVX2 and BMI2 runs the rorx build of
    // the SM3 compression.
    const char* table = avx512                 ? "avx512"
                        : avx2                 ? "avx2"
                        : cpu::avx2_supported() ? "portable-rorx"
                                                : "portable";
    return std::string("table=") + table + " avx2=" + (avx2 ? "1" : "0") +
           " avx512=" + (avx512 ? "1" : "0") + "\n";
}

// Runs the probe with this environment minus both variables plus the case's
// values; returns its output, or "" with a failure recorded.
std::string run_probe(const env_case& c) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "TAMOK_SIGN_PORTABLE=", 20) == 0 || std::strncmp(*e, "TAMOK_SIGN_NO_AVX512=", 21) == 0)
            continue;
        env.emplace_back(*e);
    }
    if (c.portable != nullptr) env.push_back(std::string("TAMOK_SIGN_PORTABLE=") + c.portable);
    if (c.no_avx512 != nullptr) env.push_back(std::string("TAMOK_SIGN_NO_AVX512=") + c.no_avx512);
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    // In a cross build the probe runs under the build's emulator, whose
    // command line TAMOK_DISPATCH_EMULATOR holds with '|' between its words.
    std::vector<std::string> words;
    const std::string emulator = TAMOK_DISPATCH_EMULATOR;
    for (std::size_t at = 0; !emulator.empty() && at <= emulator.size();) {
        const std::size_t bar = std::min(emulator.find('|', at), emulator.size());
        words.push_back(emulator.substr(at, bar - at));
        at = bar + 1;
    }
    words.emplace_back(TAMOK_DISPATCH_PROBE);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const char* probe = TAMOK_DISPATCH_PROBE;
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    if (rc != 0) {
        ADD_FAILURE() << "could not start " << probe << ": " << std::strerror(rc);
        return {};
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "probe status " << status;
    return out;
}

TEST(Dispatch, EnvironmentSwitchesChooseTheKernels) {
    if (!cpu::avx512_supported()) {
        std::printf("note: this CPU (or OS) lacks AVX-512 F/VL/BW, so TAMOK_SIGN_NO_AVX512 changes nothing here\n");
    }
    for (const env_case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "TAMOK_SIGN_PORTABLE=" << (c.portable ? c.portable : "(unset)")
                                          << " TAMOK_SIGN_NO_AVX512=" << (c.no_avx512 ? c.no_avx512 : "(unset)"));
        EXPECT_EQ(run_probe(c), expected_line(c.expect));
    }
}

// The CPU answers themselves: AVX-512 is only ever taken on top of AVX2, and
// a CPU that reports the three AVX-512 subsets is taken for one.
TEST(Dispatch, SupportFollowsTheCpuFeatures) {
    EXPECT_TRUE(!cpu::avx512_supported() || cpu::avx2_supported());
    EXPECT_TRUE(!cpu::use_avx512() || cpu::use_avx2());
#if TAMOK_HAVE_AVX512
    const bool reports = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
                         __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                         __builtin_cpu_supports("avx512bw");
    // The operating system may still refuse the ZMM state; on Linux with
    // such a CPU it does not.
    EXPECT_EQ(cpu::avx512_supported(), reports);
#endif
}

}  // namespace
}  // namespace tamok
