// SPDX-License-Identifier: Apache-2.0 OR MIT
// Constant-time check of the SIMD kernels by instruction trace.
//
// memcheck's virtual CPU has no AVX-512, so ct_sign never runs those kernels.
// This program runs every SIMD kernel the CPU has (the AVX2 and the AVX-512
// tables of the ring kernels, the 8- and 16-lane SM3 compressions) in a
// forked child that it single-steps with ptrace, and records before every
// instruction where it lies, the stack pointer and the values of the
// registers its memory operand is computed from (decoded from the
// instruction's bytes). Each kernel runs on several inputs (random ones and
// the ends of its domain) held in the same buffers at the same addresses. A
// branch on the data changes the instructions that follow; an address
// computed from the data changes the recorded address registers. So a kernel
// whose control flow and addresses do not depend on its data leaves one
// record for all its inputs, and one that differs names the first instruction
// where it parts. Data that merely passes through a general register (as
// compilers spill vectors at low optimisation levels) is no leak and is not
// reported.
// (A gather or scatter, whose addresses come from a vector register, fails
// the check; the kernels have none. Variable-time instructions such as
// division are not looked at.) The portable kernels are left to memcheck
// (ct_sign), which runs them.
//
//   ct_trace kernels   exit 0 if every kernel gives one record for all its
//                      inputs, 1 naming each one that does not;
//   ct_trace planted   two planted kernels, one branching on its data and one
//                      reading a table at a data index, and one that only
//                      moves its data through a general register: exit 0 if
//                      the check reports the first two and not the third.
// Exit status 77 (skipped) where ptrace is not permitted or the build or the
// CPU has no SIMD kernels.
#include <dlfcn.h>
#include <sched.h>
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "native/api.h"
#include "arith/crt.h"
#include "arith/ntt.h"
#include "arith/ternary_mul.h"
#include "platform/cpu.h"
#include "hash/sm3x8.h"

#if TAMOK_HAVE_AVX2
#include <immintrin.h>
#endif

namespace {

using tamok::poly;
constexpr int N = tamok::TAMOK_N;

// What one instruction does that may leak: where it lies (a branch on the
// data changes what comes next), the stack pointer (calls, pushes), and the
// registers its memory operand is computed from (an address computed from the
// data). The registers are read before the instruction runs.
struct step {
    uint64_t rip;
    uint64_t rsp;
    uint64_t base, index;  // values of the address registers, 0 where absent
    bool operator==(const step&) const = default;
};

// ---- The memory operand of an instruction -----------------------------------
//
// Enough of the x86-64 encoding to find the ModRM byte and, where it names
// memory, the base and index registers: legacy prefixes, REX, the 0F, 0F38
// and 0F3A maps, VEX and EVEX. Displacements and immediates are constants of
// the instruction, the same in every run, so they are not decoded.

constexpr int kNoReg = -1;

struct operand {
    int base = kNoReg, index = kNoReg;
    bool vector_index = false;  // a gather or scatter: the index is a vector
    bool string = false;        // movs, stos, lods, scas, cmps: rsi and rdi
};

// One-byte opcodes that take a ModRM byte.
bool has_modrm_map0(uint8_t op) {
    if (op < 0x40) return (op & 7) < 4;
    switch (op) {
        case 0x63: case 0x69: case 0x6b: case 0xc0: case 0xc1: case 0xc6: case 0xc7:
        case 0xd0: case 0xd1: case 0xd2: case 0xd3: case 0xf6: case 0xf7: case 0xfe: case 0xff:
            return true;
        default:
            return (op >= 0x80 && op <= 0x8f) || (op >= 0xd8 && op <= 0xdf);
    }
}

// Two-byte (0F) opcodes that take one (all but these).
bool has_modrm_map1(uint8_t op) {
    if ((op >= 0x05 && op <= 0x09) || op == 0x0b || op == 0x0e || (op >= 0x30 && op <= 0x37) || op == 0x77)
        return false;
    if ((op >= 0x80 && op <= 0x8f) || (op >= 0xc8 && op <= 0xcf)) return false;
    return !(op == 0xa0 || op == 0xa1 || op == 0xa2 || op == 0xa8 || op == 0xa9 || op == 0xaa);
}

// The memory operand of the instruction at p (read in this process: the
// child runs the same program at the same addresses).
operand decode(const uint8_t* p) {
    operand o;
    std::size_t i = 0;
    while (p[i] == 0x66 || p[i] == 0x67 || p[i] == 0xf2 || p[i] == 0xf3 || p[i] == 0x2e || p[i] == 0x36 ||
           p[i] == 0x3e || p[i] == 0x26 || p[i] == 0x64 || p[i] == 0x65 || p[i] == 0xf0)
        ++i;
    int x = 0, b = 0, map = 0;
    bool modrm = true;
    uint8_t op = 0;
    if (p[i] == 0xc5) {  // two-byte VEX: map 0F
        map = 1;
        op = p[i + 2];
        i += 3;
        modrm = op != 0x77;  // vzeroupper, vzeroall
    } else if (p[i] == 0xc4 || p[i] == 0x62) {  // three-byte VEX, EVEX: X and B inverted
        x = (p[i + 1] & 0x40) ? 0 : 8;
        b = (p[i + 1] & 0x20) ? 0 : 8;
        map = p[i + 1] & (p[i] == 0xc4 ? 0x1f : 0x07);
        i += p[i] == 0xc4 ? 3 : 4;
        op = p[i++];
        modrm = !(map == 1 && op == 0x77);
    } else {
        if ((p[i] & 0xf0) == 0x40) {  // REX
            x = (p[i] & 2) ? 8 : 0;
            b = (p[i] & 1) ? 8 : 0;
            ++i;
        }
        if (p[i] == 0x0f) {
            ++i;
            map = 1;
            if (p[i] == 0x38 || p[i] == 0x3a) map = p[i++] == 0x38 ? 2 : 3;
        }
        op = p[i++];
        if (map == 0) {
            o.string = (op >= 0xa4 && op <= 0xa7) || (op >= 0xaa && op <= 0xaf);
            modrm = has_modrm_map0(op);
        } else if (map == 1) {
            modrm = has_modrm_map1(op);
        }
        // lea computes, and the hinting nops (0F 19-1F) do not touch, memory.
        if ((map == 0 && op == 0x8d) || (map == 1 && op >= 0x19 && op <= 0x1f)) modrm = false;
    }
    if (!modrm) return o;
    const uint8_t m = p[i];
    const int mod = m >> 6, rm = m & 7;
    if (mod == 3) return o;  // a register operand
    if (map == 2 && ((op >= 0x90 && op <= 0x93) || (op >= 0xa0 && op <= 0xa3) || op == 0xc6 || op == 0xc7))
        o.vector_index = true;
    if (rm == 4) {
        const uint8_t sib = p[i + 1];
        const int idx = ((sib >> 3) & 7) | x;
        if (idx != 4) o.index = idx;
        if (!((sib & 7) == 5 && mod == 0)) o.base = (sib & 7) | b;
    } else if (!(rm == 5 && mod == 0)) {  // (rm 5 with mod 0 is relative to rip: a constant)
        o.base = rm | b;
    }
    return o;
}

uint64_t reg_value(const user_regs_struct& r, int n) {
    const unsigned long long v[16] = {r.rax, r.rcx, r.rdx, r.rbx, r.rsp, r.rbp, r.rsi, r.rdi,
                                      r.r8,  r.r9,  r.r10, r.r11, r.r12, r.r13, r.r14, r.r15};
    return n == kNoReg ? 0 : v[n];
}

// More steps than any kernel takes; a runaway child is stopped there.
constexpr std::size_t kMaxSteps = 2'000'000;

std::string where(uint64_t pc);

enum class run_result { ok, no_ptrace, failed };

// The function the child runs, and the call that brackets it: every general
// register but rsp is zeroed before the first breakpoint, so that what the
// parent left in them (loop counters, pointers to its own buffers) does not
// reach the record; the callee-saved ones are restored afterwards.
const std::function<void()>* g_traced = nullptr;
void run_traced() { (*g_traced)(); }

// tamok_ct_trace_end is the address just after the second breakpoint, where
// the parent stops stepping.
extern "C" void tamok_ct_trace_call(void (*fn)());
extern "C" const char tamok_ct_trace_end[];
__asm__(
    ".text\n"
    ".p2align 4\n"
    ".globl tamok_ct_trace_call\n  .hidden tamok_ct_trace_call\n"
    ".globl tamok_ct_trace_end\n  .hidden tamok_ct_trace_end\n"
    ".type tamok_ct_trace_call, @function\n"
    "tamok_ct_trace_call:\n"
    "  push %rbx\n  push %rbp\n  push %r12\n  push %r13\n  push %r14\n  push %r15\n"
    "  sub $8, %rsp\n"
    "  mov %rdi, %rax\n"
    "  xor %ebx, %ebx\n  xor %ecx, %ecx\n  xor %edx, %edx\n  xor %esi, %esi\n  xor %edi, %edi\n"
    "  xor %ebp, %ebp\n  xor %r8d, %r8d\n  xor %r9d, %r9d\n  xor %r10d, %r10d\n  xor %r11d, %r11d\n"
    "  xor %r12d, %r12d\n  xor %r13d, %r13d\n  xor %r14d, %r14d\n  xor %r15d, %r15d\n"
    "  int3\n"
    "  call *%rax\n"
    "  int3\n"
    "tamok_ct_trace_end:\n"
    "  add $8, %rsp\n"
    "  pop %r15\n  pop %r14\n  pop %r13\n  pop %r12\n  pop %rbp\n  pop %rbx\n"
    "  ret\n"
    ".size tamok_ct_trace_call, . - tamok_ct_trace_call\n");

// Runs fn in a child and single-steps it from the breakpoint before fn to
// the one after, appending a step per instruction to out.
run_result record(const std::function<void()>& fn, std::vector<step>& out, std::string& why) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        why = "fork failed";
        return run_result::failed;
    }
    if (pid == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(77);
        g_traced = &fn;
        tamok_ct_trace_call(run_traced);
        _exit(0);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        why = "waitpid failed";
        return run_result::failed;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return run_result::no_ptrace;
    if (!WIFSTOPPED(status) || WSTOPSIG(status) != SIGTRAP) {
        why = "the child did not stop at its first breakpoint";
        return run_result::failed;
    }
    run_result result = run_result::ok;
    for (;;) {
        if (out.size() > kMaxSteps) {
            why = "more than " + std::to_string(kMaxSteps) + " instructions";
            result = run_result::failed;
            break;
        }
        if (ptrace(PTRACE_SINGLESTEP, pid, nullptr, nullptr) != 0 || waitpid(pid, &status, 0) != pid) {
            why = "single step failed";
            result = run_result::failed;
            break;
        }
        if (!WIFSTOPPED(status) || WSTOPSIG(status) != SIGTRAP) {
            why = WIFSTOPPED(status) ? "the child stopped on signal " + std::to_string(WSTOPSIG(status))
                                     : "the child ended before its second breakpoint";
            result = run_result::failed;
            break;
        }
        user_regs_struct r{};
        if (ptrace(PTRACE_GETREGS, pid, nullptr, &r) != 0) {
            why = "PTRACE_GETREGS failed";
            result = run_result::failed;
            break;
        }
        if (r.rip == reinterpret_cast<uintptr_t>(tamok_ct_trace_end)) break;  // past the breakpoint after fn
        const operand o = decode(reinterpret_cast<const uint8_t*>(r.rip));
        if (o.vector_index) {
            why = "a gather or scatter, whose addresses this check cannot see, at " + where(r.rip);
            result = run_result::failed;
            break;
        }
        if (o.string) {
            out.push_back({r.rip, r.rsp, r.rsi, r.rdi});
        } else {
            out.push_back({r.rip, r.rsp, reg_value(r, o.base), reg_value(r, o.index)});
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return result;
}

// The program counter as an offset into the file it lies in (what objdump
// shows), followed by the file's name.
std::string where(uint64_t pc) {
    Dl_info info{};
    char buf[256];
    if (dladdr(reinterpret_cast<void*>(pc), &info) != 0 && info.dli_fname != nullptr) {
        std::snprintf(buf, sizeof buf, "%#llx in %s",
                      static_cast<unsigned long long>(pc - reinterpret_cast<uintptr_t>(info.dli_fbase)),
                      info.dli_fname);
    } else {
        std::snprintf(buf, sizeof buf, "%#llx", static_cast<unsigned long long>(pc));
    }
    return buf;
}

// Where b parts from a, or "" when they are the same.
std::string first_difference(const std::vector<step>& a, const std::vector<step>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        const std::string at = "instruction " + std::to_string(i) + " ";
        // Step i - 1 is the instruction that led to step i.
        if (a[i].rip != b[i].rip)
            return at + "(a branch at " + (i > 0 ? where(a[i - 1].rip) : std::string("the start")) + "): " +
                   where(a[i].rip) + " against " + where(b[i].rip);
        if (a[i].rsp != b[i].rsp) return at + "at " + where(a[i].rip) + ": the stack pointer differs";
        return at + "at " + where(a[i].rip) + ": its memory address depends on the data";
    }
    if (a.size() != b.size()) return std::to_string(a.size()) + " against " + std::to_string(b.size()) + " instructions";
    return {};
}

// A kernel under check: prepare(k) writes input k into the buffers the
// kernel reads and writes, run() calls the kernel on them.
struct kernel_case {
    std::string name;
    int inputs;
    std::function<void(int)> prepare;
    std::function<void()> run;
    bool leaks = false;  // what the check must say: only the planted leaks do
};

// Traces c on each of its inputs; verdict is empty if all the records
// agree, else where the first that differs parts from the first.
run_result check(const kernel_case& c, std::string& verdict, std::size_t& steps) {
    c.prepare(0);
    c.run();  // resolves anything lazily bound before the children copy the process
    std::vector<step> first;
    std::string why;
    for (int k = 0; k < c.inputs; ++k) {
        c.prepare(k);
        std::vector<step> t;
        const run_result r = record(c.run, t, why);
        if (r != run_result::ok) {
            verdict = why;
            return r;
        }
        if (k == 0) {
            first = std::move(t);
            steps = first.size();
            continue;
        }
        const std::string d = first_difference(first, t);
        if (!d.empty()) {
            verdict = "input " + std::to_string(k) + " parts from input 0 at " + d;
            return run_result::ok;
        }
    }
    verdict.clear();
    return run_result::ok;
}

// ---- Inputs -----------------------------------------------------------------

// Input k of a poly with coefficients in [lo, hi]: 0 random, 1 all lo, 2 all
// hi, 3 lo and hi alternating.
void fill(poly& a, int k, int64_t lo, int64_t hi, uint64_t salt) {
    std::mt19937_64 rng(1000 * salt + static_cast<uint64_t>(k));
    std::uniform_int_distribution<int64_t> d(lo, hi);
    for (int i = 0; i < N; ++i) {
        int64_t v = d(rng);
        if (k == 1) v = lo;
        if (k == 2) v = hi;
        if (k == 3) v = (i & 1) ? hi : lo;
        a.coeffs[i] = static_cast<int32_t>(v);
    }
}

constexpr int kInputs = 4;

struct prime {
    const char* name;
    int32_t p, pinv, scale;
    const int32_t* zetas;
    const int32_t* twist;
};
const prime kPrimes[] = {
    {"p1", tamok::TAMOK_NTT_P1, tamok::TAMOK_NTT_NEG_P1_INV, tamok::TAMOK_NTT_INV_SCALE1, tamok::tamok_sign_zetas1,
     tamok::precomputed_twist1},
    {"p2", tamok::TAMOK_NTT_P2, tamok::TAMOK_NTT_NEG_P2_INV, tamok::TAMOK_NTT_INV_SCALE2, tamok::tamok_sign_zetas2,
     tamok::precomputed_twist2},
};

// The operands every case works in, allocated once so that each input sits
// at the same addresses.
struct buffers {
    alignas(64) poly a, b, c;
    alignas(64) uint8_t blocks[tamok::sm3::kWideLanes][2 * 64];
    uint32_t states[tamok::sm3::kWideLanes][8];
    uint8_t digests[tamok::sm3::kWideLanes][32];
    const uint8_t* block_ptrs[tamok::sm3::kWideLanes];
    uint8_t packed[3][128 * 14];  // round_split_pack's three outputs
};

void add_ring_cases(std::vector<kernel_case>& cases, const tamok::native::backend& be, buffers& m) {
    const std::string prefix = std::string(be.name) + ".";
    for (const prime& pr : kPrimes) {
        const int64_t p = pr.p;
        const std::string suffix = std::string("/") + pr.name;
        cases.push_back({prefix + "ntt" + suffix, kInputs, [&m, p](int k) { fill(m.a, k, -2 * p, 2 * p - 1, 1); },
                         [&m, &be, pr] { be.ntt(&m.a, pr.p, pr.pinv, pr.zetas); }});
        cases.push_back({prefix + "invntt" + suffix, kInputs, [&m, p](int k) { fill(m.a, k, -p, p - 1, 2); },
                         [&m, &be, pr] { be.invntt(&m.a, pr.p, pr.pinv, pr.scale, pr.zetas); }});
        cases.push_back({prefix + "invntt_unscaled" + suffix, kInputs,
                         [&m, p](int k) { fill(m.a, k, -p, p - 1, 19); },
                         [&m, &be, pr] { be.invntt_unscaled(&m.a, pr.p, pr.pinv, pr.zetas); }});
        cases.push_back({prefix + "basemul" + suffix, kInputs,
                         [&m, p](int k) {
                             fill(m.a, k, -p, p, 3);
                             fill(m.b, (k + 1) % kInputs, -p, p, 4);
                         },
                         [&m, &be, pr] { be.basemul(&m.c, &m.a, &m.b, pr.p, pr.pinv); }});
        cases.push_back({prefix + "add" + suffix, kInputs,
                         [&m, p](int k) {
                             fill(m.a, k, -p, p - 1, 5);
                             fill(m.b, (k + 2) % kInputs, -p, p - 1, 6);
                         },
                         [&m, &be, pr] { be.add(&m.c, &m.a, &m.b, pr.p); }});
        cases.push_back({prefix + "sub" + suffix, kInputs,
                         [&m, p](int k) {
                             fill(m.a, k, -p, p - 1, 7);
                             fill(m.b, (k + 1) % kInputs, -p, p - 1, 8);
                         },
                         [&m, &be, pr] { be.sub(&m.c, &m.a, &m.b, pr.p); }});
        cases.push_back({prefix + "final_reduce" + suffix, kInputs,
                         [&m, p](int k) { fill(m.a, k, -p, p - 1, 9); },
                         [&m, &be, pr] { be.final_reduce(&m.a, pr.p); }});
        cases.push_back({prefix + "twist" + suffix, kInputs, [&m, p](int k) { fill(m.a, k, -p, p - 1, 10); },
                         [&m, &be, pr] { be.twist(&m.a, pr.twist, pr.p, pr.pinv); }});
        cases.push_back({prefix + "mul_acc" + suffix, kInputs,
                         [&m, p](int k) {
                             fill(m.c, k, -p, p - 1, 11);
                             fill(m.a, (k + 1) % kInputs, -p, p, 12);
                             fill(m.b, (k + 3) % kInputs, -p, p, 13);
                         },
                         [&m, &be, pr] { be.mul_acc(&m.c, &m.a, &m.b, pr.p, pr.pinv); }});
    }
    constexpr int64_t p1 = tamok::TAMOK_NTT_P1, p2 = tamok::TAMOK_NTT_P2;
    cases.push_back({prefix + "crt", kInputs,
                     [&m](int k) {
                         fill(m.a, k, -(p1 - 1), p1 - 1, 14);
                         fill(m.b, (k + 1) % kInputs, -(p2 - 1), p2 - 1, 15);
                     },
                     [&m, &be] { be.crt(&m.c, &m.a, &m.b); }});
}

// Key generation's rounding pass, at the rows of the three sets: x is A s,
// in [-2^23, 2^23 - 1], the fields are all secret.
void add_keygen_cases(std::vector<kernel_case>& cases, const tamok::native::backend& be, buffers& m) {
    struct row {
        const char* name;
        int32_t log_p, d;
    };
    for (const row& r : {row{"a", 21, 11}, row{"b", 22, 13}, row{"c", 22, 14}}) {
        cases.push_back({std::string(be.name) + ".round_split_pack/" + r.name, kInputs,
                         [&m](int k) { fill(m.a, k, -(int64_t{1} << 23), (int64_t{1} << 23) - 1, 20); },
                         [&m, &be, r] {
                             be.round_split_pack(m.packed[0], m.packed[1], m.packed[2], &m.a, 24, r.log_p, r.d);
                         }});
    }
}

// The products with the challenge and the encode kernels that take
// secrets: the support (public) is fixed, the operand or the commitment
// (secret) is input k.
void add_row_and_encode_cases(std::vector<kernel_case>& cases, const tamok::native::backend& be, buffers& m) {
    const std::string prefix = std::string(be.name) + ".";
    static tamok::ternary_support support = [] {
        tamok::poly c{};
        for (int t = 0; t < 36; ++t) c.coeffs[(t * 389 + 7) % N] = (t & 1) ? -1 : 1;
        tamok::ternary_support s;
        tamok::ternary_support_of(&s, &c);
        return s;
    }();
    static int32_t ext[2 * N];
    static int16_t ext16[2 * N];
    cases.push_back({prefix + "ternary_rows", kInputs,
                     [&m](int k) {
                         fill(m.a, k, INT32_MIN, INT32_MAX, 20);
                         for (int i = 0; i < N; ++i) ext[i] = -(m.a.coeffs[i] / 2), ext[N + i] = m.a.coeffs[i] / 2;
                     },
                     [&m, &be] { be.ternary_rows(m.c.coeffs, support, ext); }});
    cases.push_back({prefix + "ternary_rows16", kInputs,
                     [&m](int k) {
                         fill(m.a, k, INT16_MIN + 1, INT16_MAX, 21);
                         for (int i = 0; i < N; ++i) {
                             ext16[i] = static_cast<int16_t>(-m.a.coeffs[i]);
                             ext16[N + i] = static_cast<int16_t>(m.a.coeffs[i]);
                         }
                     },
                     [&m, &be] { be.ternary_rows16(m.c.coeffs, support, ext16); }});
    // w (a signer's commitment) secret; v and the hints as a verifier has them.
    static uint8_t packed[128 * 8];
    for (const bool hinted : {false, true}) {
        cases.push_back({prefix + "pack_hinted_w1" + (hinted ? "/hinted" : "/plain"), kInputs,
                         [&m](int k) {
                             fill(m.a, k, -(int64_t{1} << 23), (int64_t{1} << 23) - 1, 22);
                             fill(m.b, (k + 1) % kInputs, -1024, 1023, 23);
                             fill(m.c, (k + 2) % kInputs, 0, 1, 24);
                         },
                         [&m, &be, hinted] {
                             be.pack_hinted_w1(packed, &m.a, hinted ? &m.b : nullptr, 13, hinted ? &m.c : nullptr,
                                               19, 5);
                         }});
    }
}

// Input k of the SM3 lanes: 0 random, 1 all zero, 2 all ones, 3 random.
void fill_sm3(buffers& m, int k) {
    std::mt19937_64 rng(77 + static_cast<uint64_t>(k));
    for (auto& lane : m.blocks)
        for (auto& byte : lane) byte = k == 1 ? 0 : k == 2 ? 0xff : static_cast<uint8_t>(rng());
    for (auto& st : m.states)
        for (auto& w : st) w = k == 1 ? 0 : k == 2 ? ~0u : static_cast<uint32_t>(rng());
    for (int l = 0; l < tamok::sm3::kWideLanes; ++l) m.block_ptrs[l] = m.blocks[l];
}

using compress_many = void (*)(uint32_t (*)[8], const uint8_t* const*, int, uint64_t);

void add_sm3_cases(std::vector<kernel_case>& cases, const tamok::native::backend& be, buffers& m) {
    struct shape {
        const char* kernel;
        compress_many fn;
        int lanes;
    };
    const shape shapes[] = {{"compress_x8", be.compress_x8, 8},
                            {"compress_x8", be.compress_x8, 3},
                            {"compress_x16", be.compress_x16, 16},
                            {"compress_x16", be.compress_x16, 11}};
    for (const shape& s : shapes) {
        if (s.fn == nullptr) continue;
        const compress_many fn = s.fn;
        const int lanes = s.lanes;
        cases.push_back({std::string(be.name) + "." + s.kernel + "/" + std::to_string(lanes) + " lanes", kInputs,
                         [&m](int k) { fill_sm3(m, k); },
                         [&m, fn, lanes] { fn(m.states, m.block_ptrs, lanes, 2); }});
    }
    using digests_fn = void (*)(const uint32_t* const*, const uint8_t* const*, int, uint64_t, uint8_t* const*);
    struct digest_shape {
        const char* kernel;
        digests_fn fn;
        int lanes;
    };
    const digest_shape digest_shapes[] = {{"compress_digests", be.compress_digests, 16},
                                          {"compress_digests", be.compress_digests, 5},
                                          {"compress_digests_x32", be.compress_digests_x32, 32},
                                          {"compress_digests_x32", be.compress_digests_x32, 21}};
    for (const digest_shape& s : digest_shapes) {
        if (s.fn == nullptr) continue;
        const digests_fn fn = s.fn;
        const int lanes = s.lanes;
        cases.push_back({std::string(be.name) + "." + s.kernel + "/" + std::to_string(lanes) + " lanes", kInputs,
                         [&m](int k) { fill_sm3(m, k); },
                         [&m, fn, lanes] {
                             const uint32_t* h0[tamok::sm3::kWideLanes];
                             uint8_t* out[tamok::sm3::kWideLanes];
                             for (int l = 0; l < tamok::sm3::kWideLanes; ++l) {
                                 h0[l] = m.states[l];
                                 out[l] = m.digests[l];
                             }
                             fn(h0, m.block_ptrs, lanes, 2, out);
                         }});
    }
}

// ---- Planted leaks: the check must report these -------------------------------

#if TAMOK_HAVE_AVX2
volatile int32_t sink;
volatile int32_t table[4096];

// Branches on whether the first eight coefficients are all zero (vptest sets
// the zero flag straight from the vector).
TAMOK_TARGET_AVX2 [[gnu::noinline]] void planted_branch(poly* a) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a->coeffs));
    if (_mm256_testz_si256(v, v)) {
        sink = 1;
    } else {
        sink = 2;
        sink = 3;
    }
}

// Reads a table at the low bits of the first coefficient.
TAMOK_TARGET_AVX2 [[gnu::noinline]] void planted_index(poly* a) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a->coeffs));
    sink = table[_mm256_cvtsi256_si32(v) & 4095];
}

// Not a leak: the data passes through a general register and its flags
// (as compilers do when they spill vectors at low optimisation levels) but
// decides no branch and no address.
TAMOK_TARGET_AVX2 [[gnu::noinline]] void data_through_a_register(poly* a) {
    int32_t w = a->coeffs[0];
    __asm__ __volatile__("add %0, %0\n xor $0x5a, %0" : "+r"(w) : : "cc");
    a->coeffs[1] = w;
}
#endif

// The last line printed is "ct-check: ct_trace <mode>: <verdict>" for
// tests/ct/matrix.sh: error (a run could not be traced), wrong (a case other
// than its expectation), else leak (the planted leaks, found) or clean (no
// trace depends on its data); skipped without ptrace or SIMD kernels.
int run_cases(const char* mode, const std::vector<kernel_case>& cases) {
    int wrong = 0, leaks = 0, errors = 0;
    for (const kernel_case& c : cases) {
        std::string verdict;
        std::size_t steps = 0;
        const run_result r = check(c, verdict, steps);
        if (r == run_result::no_ptrace) {
            std::printf("ct_trace: ptrace is not permitted here (%s not checked)\n", c.name.c_str());
            std::printf("ct-check: ct_trace %s: skipped\n", mode);
            return 77;
        }
        if (r == run_result::failed) {
            std::printf("ct_trace: %s: could not trace: %s\n", c.name.c_str(), verdict.c_str());
            ++wrong;
            ++errors;
            continue;
        }
        const bool leaked = !verdict.empty();
        leaks += leaked ? 1 : 0;
        if (leaked) {
            std::printf("ct_trace: %s: %s: %s\n", c.name.c_str(), c.leaks ? "reported" : "DEPENDS ON ITS DATA",
                        verdict.c_str());
        } else {
            std::printf("ct_trace: %s: %s (%zu instructions, %d inputs)\n", c.name.c_str(),
                        c.leaks ? "NOT REPORTED" : "one trace", steps, c.inputs);
        }
        if (leaked != c.leaks) ++wrong;
    }
    std::printf("ct-check: ct_trace %s: %s\n", mode,
                errors != 0 ? "error" : wrong != 0 ? "wrong" : leaks != 0 ? "leak" : "clean");
    return wrong == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || (std::strcmp(argv[1], "kernels") != 0 && std::strcmp(argv[1], "planted") != 0)) {
        std::fprintf(stderr, "usage: ct_trace kernels|planted\n");
        return 2;
    }
#if !defined(__x86_64__) || !TAMOK_HAVE_AVX2
    std::printf("ct_trace: this build has no SIMD kernels\nct-check: ct_trace %s: skipped\n", argv[1]);
    return 77;
#else
    if (!tamok::cpu::avx2_supported()) {
        std::printf("ct_trace: this CPU has no AVX2, so no SIMD kernel runs\nct-check: ct_trace %s: skipped\n",
                    argv[1]);
        return 77;
    }
    // Parent and child on one CPU: each step then costs a switch between
    // them rather than a wake-up across CPUs (about half the time).
    const int here = sched_getcpu();
    if (here >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(static_cast<std::size_t>(here), &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    static buffers m;
    std::vector<kernel_case> cases;
    if (std::strcmp(argv[1], "planted") == 0) {
        constexpr int64_t p = tamok::TAMOK_NTT_P1;
        cases.push_back({"planted branch", kInputs, [](int k) { fill(m.a, k, 0, p, 16); },
                         [] { planted_branch(&m.a); }, true});
        cases.push_back({"planted index", kInputs, [](int k) { fill(m.a, k, 0, p, 17); },
                         [] { planted_index(&m.a); }, true});
        cases.push_back({"data through a register (no leak)", kInputs, [](int k) { fill(m.a, k, 0, p, 18); },
                         [] { data_through_a_register(&m.a); }});
        return run_cases(argv[1], cases);
    }
    // Every vector table of native/api.h this CPU runs.
    for (const char* name : {"avx2", "avx512"}) {
        const tamok::native::backend* be = tamok::native::find(name);
        if (be == nullptr) {
            std::printf("ct_trace: this CPU (or OS) cannot run the %s kernels: they are not checked\n", name);
            continue;
        }
        add_ring_cases(cases, *be, m);
        add_row_and_encode_cases(cases, *be, m);
        add_sm3_cases(cases, *be, m);
        add_keygen_cases(cases, *be, m);
    }
    return run_cases(argv[1], cases);
#endif
}
