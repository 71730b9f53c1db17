// SPDX-License-Identifier: Apache-2.0 OR MIT
// File access of the tool: small armored files read whole, messages read in
// chunks, new files created safely, and randomness from the kernel.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tamok::cli {

// A fixed-size heap buffer that is wiped before it is freed; for anything
// that holds a secret key, its armor text, a seed or signing randomness.
class SecretBuffer {
public:
    explicit SecretBuffer(std::size_t capacity);
    ~SecretBuffer();
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;

    uint8_t* data() { return p_.get(); }
    const uint8_t* data() const { return p_.get(); }
    std::size_t capacity() const { return capacity_; }
    std::size_t size() const { return size_; }
    void set_size(std::size_t n) { size_ = n; }
    std::span<uint8_t> span() { return {p_.get(), capacity_}; }
    std::string_view view() const { return {reinterpret_cast<const char*>(p_.get()), size_}; }

private:
    std::unique_ptr<uint8_t[]> p_;
    std::size_t capacity_;
    std::size_t size_ = 0;
};

// Name of a path in messages: "standard input" for "-".
std::string display_name(std::string_view path);

// Reads the whole file into out; fails (naming the file) if it is missing,
// unreadable, a directory or longer than out.capacity().
void read_small_file(const std::string& path, SecretBuffer& out);

// Bytes read per call when a message is streamed.
inline constexpr std::size_t kChunkBytes = std::size_t{1} << 17;

// The message: a file opened for reading, or standard input for "-".
class MessageFile {
public:
    // Fails (naming the file) if it cannot be opened or is a folder.
    explicit MessageFile(std::string path);
    ~MessageFile();
    MessageFile(const MessageFile&) = delete;
    MessageFile& operator=(const MessageFile&) = delete;

    // Feeds the bytes to consume in order, in chunks of at most kChunkBytes
    // from one buffer, so memory stays bounded whatever the length. Fails on
    // any read error: a caller that acts only after it returns never acts on
    // a truncated message.
    void stream(const std::function<void(std::span<const uint8_t>)>& consume);

private:
    std::string path_;
    int fd_;
};

// Fills out from getrandom(2).
void os_random(std::span<uint8_t> out);

// A file being written. Opening creates either the target itself with
// O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW (refusing any existing file or
// link), or, with replace, a new file beside it that install() renames over
// it. A NewFile destroyed before install() removes what it created, so a
// failure never leaves a partial file.
class NewFile {
public:
    NewFile(std::string target, mode_t mode, bool replace);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    void write(std::string_view bytes);
    // Flushes the data to the device (fsync) and closes the file.
    void finish();
    // Puts the finished file in place (renames it over the target with replace).
    void install();

private:
    std::string target_;
    std::string path_;  // the file actually created
    int fd_ = -1;
    bool installed_ = false;
};

// fsync of the folder of path, so that new names survive a crash; errors
// are ignored (some file systems refuse fsync on folders).
void sync_folder_of(const std::string& path);

}  // namespace tamok::cli
