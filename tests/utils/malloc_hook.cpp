// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "tests/utils/malloc_hook.h"

#include <cstddef>

// Passes malloc and calloc through one shared counter: while armed by a MallocFailer, the call
// whose number equals g_fail_at returns null without reaching the real allocator.
extern "C" void* __real_malloc(std::size_t n);
extern "C" void* __real_calloc(std::size_t count, std::size_t n);

namespace {

// Shared by all instances: a second MallocFailer would restart the count, and destroying either
// one disarms both.
bool g_armed = false;
uint64_t g_fail_at = 0;
uint64_t g_calls = 0;

bool fail_this_call() {
    if (!g_armed) return false;
    ++g_calls;
    return g_calls == g_fail_at;
}

}  // namespace

extern "C" void* __wrap_malloc(std::size_t n) { return fail_this_call() ? nullptr : __real_malloc(n); }

// The compiler may turn malloc + memset into calloc; count both.
extern "C" void* __wrap_calloc(std::size_t count, std::size_t n) {
    return fail_this_call() ? nullptr : __real_calloc(count, n);
}

namespace tamok::test {

MallocFailer::MallocFailer(uint64_t fail_at) {
    g_fail_at = fail_at;
    g_calls = 0;
    g_armed = true;
}

MallocFailer::~MallocFailer() { g_armed = false; }

uint64_t MallocFailer::calls() const { return g_calls; }

}  // namespace tamok::test
