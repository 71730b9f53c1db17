// SPDX-License-Identifier: Apache-2.0 OR MIT
// File access of the tool: small armored files read whole, messages read in
// chunks, new files written under temporary names and installed atomically,
// the recovery of runs that were killed, and randomness from the kernel.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/secmem.h"

namespace tamok::cli {

// A file's identity: two names are one file when these agree.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};

// A name in a folder, identified by the folder's identity and the last
// component, so that "k" and "./k" are one name before any file has it.
struct NameId {
    FileId folder;
    std::string base;
    bool operator==(const NameId&) const = default;
};

// A file the command reads or writes, for check_distinct.
struct Place {
    std::string path;             // as the user gave it
    std::optional<FileId> file;   // the file there now (an output's own, not followed)
    std::optional<NameId> name;   // unset for standard input
};

// Name of a path in messages: "standard input" for "-".
std::string display_name(std::string_view path);

// Reads a key or signature file whole into out and returns where it is.
// Fails (naming the file) if it is missing, unreadable, a folder, not a
// regular file (opened without blocking, so a FIFO is refused rather than
// waited on) or longer than out.capacity(). A secret key (secret true) is
// also refused when its group or others may read or write it.
Place read_small_file(const std::string& path, SecretBuffer& out, bool secret = false);

// Bytes read per call when a message is streamed.
inline constexpr std::size_t kChunkBytes = std::size_t{1} << 17;

// The message: a file opened for reading (any readable kind: a regular
// file, a FIFO, a device), or standard input for "-".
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

    const Place& place() const { return place_; }

private:
    std::string path_;
    int fd_;
    Place place_;
};

// An output's target. Fails (naming it) if something other than a regular
// file or a symbolic link is there: a FIFO, a device, a socket or a folder
// is never replaced. (A link is replaced itself, never followed.)
Place output_place(const std::string& path);

// Fails unless every output is a file and a name of its own: no output is
// an input or another output (compared by device and inode, and by folder
// and name for a file not there yet).
void check_distinct(std::span<const Place> inputs, std::span<const Place> outputs);

// Fills out from the operating system (tamok::detail::os_random).
void os_random(std::span<uint8_t> out);

// Temporary files are named TARGET.tamok-tmp-XXXXXXXXXXXX (12 hex digits),
// beside their target, and locked (flock) by their writer while it lives.
inline constexpr std::string_view kTempInfix = ".tamok-tmp-";
// The journal of a key pair being installed: SECRETKEY.tamok-journal.
inline constexpr std::string_view kJournalSuffix = ".tamok-journal";

// A file being written under a temporary name beside its target (mode from
// creation, O_EXCL | O_NOFOLLOW, so no existing file or link is ever
// opened), then installed: by link(2) without replace, which fails if the
// target exists, or by rename(2) over it with replace. A NewFile destroyed
// before install() removes its temporary file; one whose process is killed
// leaves it to the next run's cleanup (remove_stale_temporaries). Every error
// names the target, never the temporary name.
class NewFile {
public:
    NewFile(std::string target, mode_t mode, bool replace);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    void write(std::string_view bytes);
    // Flushes the data to the device (fsync); the file stays open and locked.
    void finish();
    // Puts the finished file in place. Fails with "already exists" without
    // replace when the target exists.
    void install();
    // Removes the installed target again, if it is still this file.
    void uninstall();
    // Leaves the temporary file for the next run (a journal names it).
    void keep() { installed_ = true; }

    const std::string& target() const { return target_; }
    const std::string& temporary() const { return path_; }
    bool replaces() const { return replace_; }

private:
    std::string target_;
    std::string path_;  // the temporary file
    bool replace_;
    int fd_ = -1;
    FileId id_;
    bool installed_ = false;
};

// Whether the secret key in the file sec belongs to the public key in the
// file pub (its tr is the digest of that public key); false if either is
// missing or malformed.
using PairCheck = std::function<bool(const std::string& pub, const std::string& sec)>;

// Installs a finished key pair so that a kill at any moment leaves the old
// pair, the new pair, or a journal from which recover_folder finishes the
// new one: the journal (naming both temporary files) is written and synced
// first, then the public key is installed, then the secret key, then the
// journal is removed. The old secret key is never replaced before the new
// public key is in place, so until then the old one can give its public
// key back. Without replace, a target that appears meanwhile makes it fail
// and undo what it installed.
void install_key_pair(NewFile& pub, NewFile& sec);

// Repairs what killed runs of the tool left in the folder of path: finishes
// every journal there whose writer is gone (the secret key only if it
// belongs to the public key then in place, else it is dropped), then
// removes the temporary files of dead writers (names of the tool's own
// pattern, regular files owned by this user, not locked). Writes a note on
// standard error for each journal it finishes; fails only if a journal
// cannot be carried out.
void recover_folder(const std::string& path, const PairCheck& belongs);

// fsync of the folder of path, so that new names survive a crash; errors
// are ignored (some file systems refuse fsync on folders).
void sync_folder_of(const std::string& path);

}  // namespace tamok::cli
