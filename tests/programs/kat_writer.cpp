// SPDX-License-Identifier: Apache-2.0 OR MIT
// kat_writer SET COUNT: the known-answer records of set SET (A, B or C) on
// standard output, made by the same code as `tamok-sign kat -S SET -n COUNT`,
// for the builds that have no tool (Windows), so that the committed files are
// checked there too.
#include <cstdio>
#include <cstdlib>

#include "cli/failure.h"
#include "cli/kat.h"
#include "platform/binary_output.h"

int main(int argc, char** argv) {
    tamok::platform::binary_stdout();
    const tamok::cli::SetOps* set = argc == 3 && argv[1][0] != '\0' && argv[1][1] == '\0'
                                        ? tamok::cli::find_set(argv[1][0])
                                        : nullptr;
    if (set == nullptr) {
        std::fprintf(stderr, "usage: kat_writer A|B|C COUNT\n");
        return 2;
    }
    try {
        tamok::cli::write_kat(*set, std::strtoul(argv[2], nullptr, 10), stdout);
    } catch (const tamok::cli::Failure& f) {
        std::fprintf(stderr, "kat_writer: %s\n", f.what());
        return 1;
    }
    return 0;
}
