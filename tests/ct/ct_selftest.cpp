// SPDX-License-Identifier: Apache-2.0 OR MIT
// Self-test of the constant-time check: under valgrind memcheck,
//   branch  branches on a byte marked secret (must be reported: as a
//           conditional jump, or, where the compiler selects the string's
//           pointer instead of branching, as a secret address),
//   index   reads a table at a secret index (must be reported),
//   clean   does both on a byte marked secret and then declassified (must not be).
// The markers are those of platform/ct.h, so this also shows that they work.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <valgrind/memcheck.h>

#include "platform/ct.h"

namespace {

volatile uint8_t sink;
volatile uint8_t table[256];

void branch_on(const uint8_t* secret) {
    if (secret[0] & 1) {
        std::puts("odd");
    } else {
        std::puts("even");
    }
}

void index_by(const uint8_t* secret) { sink = table[secret[0]]; }

}  // namespace

int main(int argc, char** argv) {
    if (!RUNNING_ON_VALGRIND) {
        std::fprintf(stderr, "ct_selftest: run this program under valgrind memcheck\n");
        return 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: ct_selftest branch|index|clean\n");
        return 2;
    }
    uint8_t secret[16];
    std::memset(secret, 0x2b, sizeof secret);
    tamok::ct_classify(secret, sizeof secret);

    if (std::strcmp(argv[1], "branch") == 0) {
        branch_on(secret);
    } else if (std::strcmp(argv[1], "index") == 0) {
        index_by(secret);
    } else if (std::strcmp(argv[1], "clean") == 0) {
        tamok::ct_declassify(secret, sizeof secret);
        branch_on(secret);
        index_by(secret);
    } else {
        std::fprintf(stderr, "ct_selftest: unknown mode %s\n", argv[1]);
        return 2;
    }
    return 0;
}
