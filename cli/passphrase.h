// SPDX-License-Identifier: Apache-2.0 OR MIT
// Passphrases of secret key files: read from the terminal without echo, or
// one line from a file descriptor the caller names (--passphrase-fd N).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "cli/locked.h"

namespace tamok::cli {

inline constexpr std::size_t kMaxPassphraseBytes = 1024;

// A passphrase in locked memory, wiped when it goes.
class Passphrase {
public:
    Passphrase() : buf_(kMaxPassphraseBytes) {}
    std::string_view view() const { return {reinterpret_cast<const char*>(buf_.data()), size_}; }
    bool empty() const { return size_ == 0; }
    uint8_t* data() { return buf_.data(); }
    void set_size(std::size_t n) { size_ = n; }

private:
    LockedBytes buf_;
    std::size_t size_ = 0;
};

// Where the passphrase comes from: the descriptor of --passphrase-fd, or
// the terminal without one.
struct PassphraseSource {
    std::optional<int> fd;
};

// The text that names the ways of giving a passphrase, for messages.
std::string_view passphrase_ways();

// Reads the passphrase of the key file `what` into out. From a descriptor:
// the bytes up to the first newline (or the end), a CR before it dropped;
// nothing after the newline is read, so the descriptor may carry more. From
// the terminal (/dev/tty, echo off, restored also on SIGINT and the like):
// prompted with `prompt`, and with confirm asked a second time and refused
// unless both answers are equal. Fails with exit 2 when there is no
// terminal and no descriptor, on a read error, or for a passphrase longer
// than kMaxPassphraseBytes.
void read_passphrase(const PassphraseSource& src, std::string_view prompt, bool confirm, Passphrase& out);

}  // namespace tamok::cli
