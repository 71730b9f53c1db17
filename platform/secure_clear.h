// SPDX-License-Identifier: Apache-2.0 OR MIT
// Clearing of secret data that the compiler may not remove.
#pragma once

#include <cstddef>
#include <cstring>

#if defined(_MSC_VER) && defined(_M_X64) && !defined(__clang__)
#include <atomic>
#include <intrin.h>
#include <immintrin.h>
#endif

namespace tamok {

#if (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
// Zeroes n bytes at p. The empty asm statement takes p as input and clobbers
// memory, so the compiler must assume the zeroed bytes are read afterwards
// and cannot drop the memset as a dead store, even right before the object
// goes out of scope or is freed.
inline void secure_clear(void* p, std::size_t n) {
    std::memset(p, 0, n);
    __asm__ __volatile__("" : : "r"(p) : "memory");
}
#else
// Windows (MinGW-w64, and any compiler without GNU asm): memset called
// through a volatile pointer. The compiler cannot know which function the
// pointer holds when the call is made, so it cannot drop the call as a dead
// store; unlike SecureZeroMemory (a loop of single-byte volatile stores in
// MinGW-w64's headers) the wipe runs at memset's speed, which matters for
// the 8 KiB stack wipes after each secret hash.
inline void* (*volatile const secure_memset)(void*, int, std::size_t) = std::memset;
inline void secure_clear(void* p, std::size_t n) { secure_memset(p, 0, n); }
#endif

template <class T>
inline void secure_clear(T& object) {
    secure_clear(&object, sizeof object);
}

// Zeroes kBytes of stack just below the caller's frame, where the frames of
// the functions it has just called lay. Kernels such as the SM3 compressions
// keep words derived from their input (the message schedule, spilled
// registers) in frames of their own that no caller can reach otherwise;
// callers that hashed a secret call this afterwards.
template <std::size_t kBytes = 8192>
[[gnu::noinline]] void secure_clear_stack() {
    unsigned char below[kBytes];
    secure_clear(below, sizeof below);
}

// Zeroes the vector registers. What a secret computation leaves in them
// outlives it: the caller's next lazily bound call (whose trampoline saves
// them on the stack), a signal frame or a context switch may store them
// where no wipe reaches. Copies of secrets (inlined or libc's memcpy) leave
// their last bytes there. xmm0-15 (ymm and zmm0-15 included: vzeroall with
// AVX), and zmm16-31 and the opmask registers k0-k7 where the CPU has
// AVX-512: the AVX-512 kernels keep comparison results of secret
// coefficients in k1-k7 (which lanes were reduced), and a 16-bit kxorw
// clears all 64 bits of each. The memory clobber keeps every store of the
// function before it.
//
// On Windows x64 (MinGW-w64's gcc and clang: the same asm) xmm6-15 are
// callee-saved: the clobbers below make the compiler save the caller's
// values of their low 128 bits before the clearing and put them back after
// it, so those end up holding the caller's own values (which every callee
// restored anyway), while their upper halves, ymm and zmm, and all the other
// registers stay zero. MSVC, without GNU asm, clears ymm0-15 through the
// _mm256_zeroall intrinsic; it has none for zmm16-31 or the opmask
// registers, which stay as they are there.
inline void clear_vector_registers() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (__builtin_cpu_supports("avx512f")) {
        __asm__ __volatile__(
            "vpxord %%zmm16, %%zmm16, %%zmm16\n vpxord %%zmm17, %%zmm17, %%zmm17\n"
            "vpxord %%zmm18, %%zmm18, %%zmm18\n vpxord %%zmm19, %%zmm19, %%zmm19\n"
            "vpxord %%zmm20, %%zmm20, %%zmm20\n vpxord %%zmm21, %%zmm21, %%zmm21\n"
            "vpxord %%zmm22, %%zmm22, %%zmm22\n vpxord %%zmm23, %%zmm23, %%zmm23\n"
            "vpxord %%zmm24, %%zmm24, %%zmm24\n vpxord %%zmm25, %%zmm25, %%zmm25\n"
            "vpxord %%zmm26, %%zmm26, %%zmm26\n vpxord %%zmm27, %%zmm27, %%zmm27\n"
            "vpxord %%zmm28, %%zmm28, %%zmm28\n vpxord %%zmm29, %%zmm29, %%zmm29\n"
            "vpxord %%zmm30, %%zmm30, %%zmm30\n vpxord %%zmm31, %%zmm31, %%zmm31\n"
            "kxorw %%k0, %%k0, %%k0\n kxorw %%k1, %%k1, %%k1\n kxorw %%k2, %%k2, %%k2\n"
            "kxorw %%k3, %%k3, %%k3\n kxorw %%k4, %%k4, %%k4\n kxorw %%k5, %%k5, %%k5\n"
            "kxorw %%k6, %%k6, %%k6\n kxorw %%k7, %%k7, %%k7\n"
            :
            :
            : "memory"
#if defined(__AVX512F__)
              , "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23",
              "xmm24", "xmm25", "xmm26", "xmm27", "xmm28", "xmm29", "xmm30", "xmm31",
              "k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7"
#endif
        );
    }
    if (__builtin_cpu_supports("avx")) {
        __asm__ __volatile__("vzeroall"
                             :
                             :
                             : "memory", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8",
                               "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
    } else {
        __asm__ __volatile__(
            "pxor %%xmm0, %%xmm0\n pxor %%xmm1, %%xmm1\n pxor %%xmm2, %%xmm2\n pxor %%xmm3, %%xmm3\n"
            "pxor %%xmm4, %%xmm4\n pxor %%xmm5, %%xmm5\n pxor %%xmm6, %%xmm6\n pxor %%xmm7, %%xmm7\n"
            "pxor %%xmm8, %%xmm8\n pxor %%xmm9, %%xmm9\n pxor %%xmm10, %%xmm10\n pxor %%xmm11, %%xmm11\n"
            "pxor %%xmm12, %%xmm12\n pxor %%xmm13, %%xmm13\n pxor %%xmm14, %%xmm14\n pxor %%xmm15, %%xmm15\n"
            :
            :
            : "memory", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",
              "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
    }
#elif defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
    // xmm0-7 (ymm0-7 with AVX): libc's string functions use them where the
    // CPU has SSE, whatever the compiler was told to target. A compiler that
    // targets no SSE keeps nothing there and takes no clobber of them.
#if defined(__SSE__)
#define TAMOK_XMM0_7_ , "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7"
#else
#define TAMOK_XMM0_7_
#endif
    if (__builtin_cpu_supports("avx")) {
        __asm__ __volatile__("vzeroall" : : : "memory" TAMOK_XMM0_7_);
    } else if (__builtin_cpu_supports("sse")) {
        __asm__ __volatile__(
            "xorps %%xmm0, %%xmm0\n xorps %%xmm1, %%xmm1\n xorps %%xmm2, %%xmm2\n xorps %%xmm3, %%xmm3\n"
            "xorps %%xmm4, %%xmm4\n xorps %%xmm5, %%xmm5\n xorps %%xmm6, %%xmm6\n xorps %%xmm7, %%xmm7\n"
            :
            :
            : "memory" TAMOK_XMM0_7_);
    }
#undef TAMOK_XMM0_7_
#elif defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
    // v0-v31 whole (a write of a v register also zeroes the rest of its SVE
    // z register); the compiler restores the callee-saved low halves of
    // v8-v15 to the caller's own values.
    __asm__ __volatile__(
        "movi v0.16b, #0\n movi v1.16b, #0\n movi v2.16b, #0\n movi v3.16b, #0\n"
        "movi v4.16b, #0\n movi v5.16b, #0\n movi v6.16b, #0\n movi v7.16b, #0\n"
        "movi v8.16b, #0\n movi v9.16b, #0\n movi v10.16b, #0\n movi v11.16b, #0\n"
        "movi v12.16b, #0\n movi v13.16b, #0\n movi v14.16b, #0\n movi v15.16b, #0\n"
        "movi v16.16b, #0\n movi v17.16b, #0\n movi v18.16b, #0\n movi v19.16b, #0\n"
        "movi v20.16b, #0\n movi v21.16b, #0\n movi v22.16b, #0\n movi v23.16b, #0\n"
        "movi v24.16b, #0\n movi v25.16b, #0\n movi v26.16b, #0\n movi v27.16b, #0\n"
        "movi v28.16b, #0\n movi v29.16b, #0\n movi v30.16b, #0\n movi v31.16b, #0\n"
        :
        :
        : "memory", "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9", "v10", "v11", "v12", "v13", "v14",
          "v15", "v16", "v17", "v18", "v19", "v20", "v21", "v22", "v23", "v24", "v25", "v26", "v27", "v28", "v29",
          "v30", "v31");
#elif defined(_MSC_VER) && defined(_M_X64)
    // AVX (CPUID.1:ECX bit 28) and its state saved by the system (OSXSAVE,
    // bit 27, then XCR0 bits 1 and 2); without AVX only xmm0-15 exist and
    // there is no intrinsic that zeroes them in place.
    static const bool avx = [] {
        int r[4] = {};
        __cpuid(r, 1);
        const bool os_avx = (r[2] & (1 << 27)) != 0 && (_xgetbv(0) & 6u) == 6u;
        return os_avx && (r[2] & (1 << 28)) != 0;
    }();
    if (avx) _mm256_zeroall();
    std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

// Held by an entry point that handles secrets: clears the vector registers
// as it returns, after its last statement, whichever return it takes.
class vector_registers_cleared_on_return {
public:
    vector_registers_cleared_on_return() = default;
    ~vector_registers_cleared_on_return() { clear_vector_registers(); }
    vector_registers_cleared_on_return(const vector_registers_cleared_on_return&) = delete;
    vector_registers_cleared_on_return& operator=(const vector_registers_cleared_on_return&) = delete;
};

}  // namespace tamok
