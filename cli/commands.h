// SPDX-License-Identifier: Apache-2.0 OR MIT
// The commands of tamok-sign; run() is the whole program after main.
#pragma once

#include <span>
#include <string_view>

namespace tamok::cli {

// Runs the command line (without the program name) and returns the exit
// status; failures are printed as one line "tamok-sign: ..." on stderr.
int run(std::span<const std::string_view> argv);

}  // namespace tamok::cli
