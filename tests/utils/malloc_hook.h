// SPDX-License-Identifier: Apache-2.0 OR MIT
// Test-only allocation failure injection. The test executable is linked with
// -Wl,--wrap=malloc and --wrap=calloc, so those calls from statically linked objects (the
// library among them) reach __wrap_malloc.
#pragma once

#include <cstdint>

namespace tamok::test {

// While alive, counts the wrapped malloc calls and makes call number fail_at
// (1-based) return nullptr; fail_at = 0 only counts.
class MallocFailer {
public:
    explicit MallocFailer(uint64_t fail_at);
    ~MallocFailer();
    MallocFailer(const MallocFailer&) = delete;
    MallocFailer& operator=(const MallocFailer&) = delete;
    uint64_t calls() const;
};

}  // namespace tamok::test
