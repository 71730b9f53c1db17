// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "cli/files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "cli/failure.h"
#include "platform/secure_clear.h"

namespace tamok::cli {
namespace {

std::string os_error(int err) { return std::strerror(err); }

// Opens path for reading and refuses folders.
int open_for_reading(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) fail(path + ": cannot open: " + os_error(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        fail(path + ": cannot open: " + os_error(err));
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        fail(path + ": is a directory");
    }
    return fd;
}

// Closes the descriptor when the scope ends (also on a failure).
struct FdCloser {
    int fd;
    bool owned;
    ~FdCloser() {
        if (owned) ::close(fd);
    }
};

}  // namespace

SecretBuffer::SecretBuffer(std::size_t capacity)
    : p_(std::make_unique<uint8_t[]>(capacity)), capacity_(capacity) {}

SecretBuffer::~SecretBuffer() { secure_clear(p_.get(), capacity_); }

std::string display_name(std::string_view path) {
    return path == "-" ? std::string("standard input") : std::string(path);
}

void read_small_file(const std::string& path, SecretBuffer& out) {
    const int fd = open_for_reading(path);
    FdCloser closer{fd, true};
    std::size_t n = 0;
    // One byte more than fits tells a file that is too long.
    uint8_t extra = 0;
    for (;;) {
        uint8_t* dst = n < out.capacity() ? out.data() + n : &extra;
        const std::size_t room = n < out.capacity() ? out.capacity() - n : 1;
        const ssize_t got = ::read(fd, dst, room);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail(path + ": read error: " + os_error(errno));
        if (got == 0) break;
        if (n >= out.capacity()) fail(path + ": too large for a TAMOK-SIGN key or signature file");
        n += static_cast<std::size_t>(got);
    }
    out.set_size(n);
}

MessageFile::MessageFile(std::string path) : path_(std::move(path)) {
    if (path_ != "-") {
        fd_ = open_for_reading(path_);
        (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
        return;
    }
    fd_ = STDIN_FILENO;
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) fail("standard input is a directory");
}

MessageFile::~MessageFile() {
    if (fd_ != STDIN_FILENO) ::close(fd_);
}

void MessageFile::stream(const std::function<void(std::span<const uint8_t>)>& consume) {
    std::vector<uint8_t> buf(kChunkBytes);
    for (;;) {
        const ssize_t got = ::read(fd_, buf.data(), buf.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail(display_name(path_) + ": read error: " + os_error(errno));
        if (got == 0) break;
        consume(std::span<const uint8_t>(buf.data(), static_cast<std::size_t>(got)));
    }
}

void os_random(std::span<uint8_t> out) {
    std::size_t n = 0;
    while (n < out.size()) {
        const ssize_t got = ::getrandom(out.data() + n, out.size() - n, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail("cannot get random bytes from the operating system: " + os_error(errno));
        n += static_cast<std::size_t>(got);
    }
}

NewFile::NewFile(std::string target, mode_t mode, bool replace) : target_(std::move(target)) {
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    if (!replace) {
        path_ = target_;
        fd_ = ::open(path_.c_str(), kFlags, mode);
        if (fd_ < 0 && errno == EEXIST) fail(target_ + ": already exists (-f replaces it)");
        if (fd_ < 0) fail(target_ + ": cannot create: " + os_error(errno));
        return;
    }
    // A fresh name beside the target, in the same folder so that the rename
    // is atomic; a name taken by someone else is never opened.
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        uint8_t r[6];
        os_random(r);
        static constexpr char kHex[] = "0123456789abcdef";
        path_ = target_ + ".tmp-";
        for (const uint8_t b : r) {
            path_ += kHex[b >> 4];
            path_ += kHex[b & 15];
        }
        fd_ = ::open(path_.c_str(), kFlags, mode);
        if (fd_ < 0 && errno != EEXIST) fail(path_ + ": cannot create: " + os_error(errno));
    }
    if (fd_ < 0) fail(target_ + ": cannot create a new file beside it");
}

NewFile::~NewFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!installed_) ::unlink(path_.c_str());
}

void NewFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) fail(target_ + ": write error: " + os_error(errno));
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

void NewFile::finish() {
    if (::fsync(fd_) != 0) fail(target_ + ": write error: " + os_error(errno));
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail(target_ + ": write error: " + os_error(errno));
}

void NewFile::install() {
    if (path_ != target_ && ::rename(path_.c_str(), target_.c_str()) != 0) {
        fail(target_ + ": cannot replace: " + os_error(errno));
    }
    installed_ = true;
}

void sync_folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace tamok::cli
