// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "cli/passphrase.h"

#include <fcntl.h>
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "cli/failure.h"

namespace tamok::cli {
namespace {

// Reads one line from fd into out. Byte by byte, so that nothing after the
// newline is taken from the descriptor. False for a line that is too long.
bool read_line(int fd, Passphrase& out, const std::string& where) {
    std::size_t n = 0;
    for (;;) {
        char c = 0;
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail(where + ": cannot read the passphrase: " + std::strerror(errno));
        // End of input counts as the end of the line, so a last line without a newline is accepted
        // and an empty input gives an empty passphrase.
        if (got == 0 || c == '\n') break;
        // Tested only when a further byte has arrived: 1024 bytes and a newline fit, but 1024
        // bytes and CR LF do not, as the CR still counts here.
        if (n == kMaxPassphraseBytes) {
            // Drain the rest of the line, so that a terminal is left clean.
            while (::read(fd, &c, 1) == 1 && c != '\n') {
            }
            out.set_size(0);
            return false;
        }
        out.data()[n++] = static_cast<uint8_t>(c);
    }
    if (n > 0 && out.data()[n - 1] == '\r') --n;
    out.set_size(n);
    return true;
}

// The terminal's settings while echo is off, restored by the handler of a
// signal that would end the process at the prompt.
struct termios g_saved;
// -1 means that there are no settings to put back.
volatile sig_atomic_t g_tty_fd = -1;

// Raising the signal again under its default action lets the parent see the process end or stop by
// that signal.
void restore_and_reraise(int sig) {
    if (g_tty_fd >= 0) (void)::tcsetattr(g_tty_fd, TCSAFLUSH, &g_saved);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

// Turns the echo off for its own lifetime. The saved settings are global, so only one may exist at
// a time.
class EchoOff {
public:
    explicit EchoOff(int fd) : fd_(fd) {
        if (::tcgetattr(fd, &g_saved) != 0) fail(std::string("no terminal to ask for the passphrase: ") + std::string(passphrase_ways()));
        for (std::size_t i = 0; i < std::size(kSignals); ++i) old_[i] = std::signal(kSignals[i], restore_and_reraise);
        // Set after g_saved is filled and before the echo goes off, so a signal from here on finds
        // valid settings to restore.
        g_tty_fd = fd;
        struct termios t = g_saved;
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL still echoes the newline, so the cursor leaves the prompt line although the
        // answer is hidden.
        t.c_lflag |= ECHONL;
        if (::tcsetattr(fd, TCSAFLUSH, &t) != 0) {
            // The destructor does not run for an object whose constructor did not finish, so the
            // undoing is done by hand.
            restore();
            fail(std::string("cannot turn off the echo of the terminal: ") + std::strerror(errno));
        }
    }
    ~EchoOff() { restore(); }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    void restore() {
        // The terminal comes first, while the handlers are still in place to restore it if a
        // signal arrives in between.
        if (g_tty_fd >= 0) (void)::tcsetattr(fd_, TCSAFLUSH, &g_saved);
        g_tty_fd = -1;
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            if (old_[i] != SIG_ERR) std::signal(kSignals[i], old_[i]);
        }
    }
    int fd_;
    void (*old_[std::size(kSignals)])(int) = {SIG_ERR, SIG_ERR, SIG_ERR, SIG_ERR, SIG_ERR};
};

struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

// A partial write goes on with the remainder; an error drops the rest of the text silently.
void put(int fd, std::string_view s) {
    while (!s.empty()) {
        const ssize_t n = ::write(fd, s.data(), s.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        s.remove_prefix(static_cast<std::size_t>(n));
    }
}

[[noreturn]] void too_long() {
    fail("the passphrase is longer than " + std::to_string(kMaxPassphraseBytes) + " bytes");
}

}  // namespace

std::string_view passphrase_ways() {
    return "run on a terminal, give --passphrase-fd N, or make a key without a passphrase with keygen -W";
}

void read_passphrase(const PassphraseSource& src, std::string_view prompt, bool confirm, Passphrase& out) {
    // On this path prompt and confirm have no effect.
    if (src.fd) {
        if (::fcntl(*src.fd, F_GETFD) < 0) {
            fail("--passphrase-fd " + std::to_string(*src.fd) + ": not an open file descriptor");
        }
        if (!read_line(*src.fd, out, "--passphrase-fd " + std::to_string(*src.fd))) too_long();
        return;
    }
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) fail(std::string("no terminal to ask for the passphrase: ") + std::string(passphrase_ways()));
    // Declared before echo, so it is destroyed after it and the terminal is restored while fd is
    // still open.
    FdCloser closer{fd};
    EchoOff echo(fd);
    put(fd, prompt);
    if (!read_line(fd, out, "/dev/tty")) too_long();
    if (!confirm) return;
    Passphrase again;
    put(fd, "The same passphrase again: ");
    if (!read_line(fd, again, "/dev/tty")) too_long();
    const std::string_view a = out.view(), b = again.view();
    // sodium_memcmp takes one length for both sides, so the sizes must be known equal first; its
    // time does not depend on where the bytes differ.
    if (a.size() != b.size() || sodium_memcmp(a.data(), b.data(), a.size()) != 0) {
        fail("the two passphrases differ");
    }
}

}  // namespace tamok::cli
