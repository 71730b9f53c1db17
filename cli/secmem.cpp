// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "cli/secmem.h"

#include <sys/mman.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <new>

#include "platform/secure_clear.h"

namespace tamok::cli {

void protect_process() {
    // Soft and hard limit are both 0, so an unprivileged process cannot raise the limit again.
    const struct rlimit none {0, 0};
    (void)::setrlimit(RLIMIT_CORE, &none);
#if defined(__linux__)  // elsewhere only the core-file limit
    (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

void warn_unlocked_key() {
    static bool warned = false;
    if (warned) return;
    warned = true;
    std::fputs("tamok-sign: warning: the secret key is not locked in memory (the memory-lock limit, ulimit -l, is too "
               "low), so it may be written to swap\n",
               stderr);
}

SecretBuffer::SecretBuffer(std::size_t capacity) : capacity_(capacity) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages, at least one because mmap refuses length 0: with 4096-byte pages,
    // capacities 0 and 4096 map 4096 bytes, 4097 maps 8192.
    mapped_ = (capacity == 0 ? 1 : (capacity + page - 1) / page) * page;
    void* p = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    p_ = static_cast<uint8_t*>(p);
#if defined(MADV_DONTDUMP)  // Linux
    (void)::madvise(p, mapped_, MADV_DONTDUMP);
#endif
    // A refusal is only recorded; the buffer stays usable, unlocked.
    locked_ = ::mlock(p, mapped_) == 0;
}

SecretBuffer::~SecretBuffer() {
    // Wipes the whole mapping, whatever size_ says, and before munlock, so the secret cannot reach
    // swap between the two steps.
    secure_clear(p_, mapped_);
    if (locked_) (void)::munlock(p_, mapped_);
    (void)::munmap(p_, mapped_);
}

}  // namespace tamok::cli
