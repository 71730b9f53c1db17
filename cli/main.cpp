// SPDX-License-Identifier: Apache-2.0 OR MIT
// tamok-sign: key pairs, signatures of files and known-answer records.
#include <csignal>
#include <string_view>
#include <vector>

#include "cli/commands.h"

int main(int argc, char** argv) {
    // A write past the file size limit then fails with EFBIG, and the
    // partial file is removed, instead of the process being killed.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return tamok::cli::run(args);
}
