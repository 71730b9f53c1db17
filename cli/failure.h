// SPDX-License-Identifier: Apache-2.0 OR MIT
// The tool's exit statuses and the exception that carries a failure to main.
#pragma once

#include <stdexcept>
#include <string>

namespace tamok::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitBadSignature = 1;  // the signature does not verify
inline constexpr int kExitError = 2;         // usage, file or format error

// Thrown with the one line that main prints after "tamok-sign: ". Unwinding
// runs the destructors that wipe secrets and remove unfinished files.
class Failure : public std::runtime_error {
public:
    Failure(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

[[noreturn]] inline void fail(const std::string& message) { throw Failure(kExitError, message); }

}  // namespace tamok::cli
