// SPDX-License-Identifier: Apache-2.0 OR MIT
// What the constant-time check programs share: their failure report, and
// memcheck's view of whether bytes still carry the secrets.
#pragma once

#include <valgrind/memcheck.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tamok::ct_check {

// Failures are printed to stderr under the program's name and counted; the
// program exits with finish().
class report {
public:
    explicit report(const char* program) : program_(program) {}

    void expect(bool ok, const std::string& what) {
        if (!ok) {
            std::fprintf(stderr, "%s: %s\n", program_, what.c_str());
            ++failures_;
        }
    }

    int failures() const { return failures_; }

private:
    const char* program_;
    int failures_ = 0;
};

// True if every byte of [p, p + n) has undefined bits, i.e. the secrets really
// reached it and nothing on the way declassified them. Reads memcheck's
// definedness bits, which does not itself count as a use of the bytes.
inline bool all_secret(const uint8_t* p, std::size_t n) {
    std::vector<uint8_t> vbits(n);
    if (VALGRIND_GET_VBITS(p, vbits.data(), n) != 1) return false;
    for (const uint8_t v : vbits) {
        if (v == 0) return false;
    }
    return true;
}

}  // namespace tamok::ct_check
