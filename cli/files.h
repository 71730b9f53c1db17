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
// also refused when its group or others may read or write it, or when it
// is owned by another user than this one or root.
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
// leaves it to the next run's cleanup (remove_abandoned_temporaries). Every error
// names the target, never the temporary name.
class NewFile {
public:
    // Errors name shown (if given) instead of the target.
    NewFile(std::string target, mode_t mode, bool replace, const std::string* shown = nullptr);
    // The same under the temporary name temporary (TARGET.tamok-tmp-...),
    // chosen beforehand: fails if that name is taken.
    NewFile(std::string target, mode_t mode, bool replace, std::string temporary);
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
    std::string shown_;  // the name in messages
    std::string path_;   // the temporary file
    bool replace_;
    int fd_ = -1;
    FileId id_;
    bool installed_ = false;
};

// Whether the secret key in the file sec belongs to the public key in the
// file pub (its tr is the digest of that public key); false if either is
// missing or malformed.
using PairCheck = std::function<bool(const std::string& pub, const std::string& sec)>;

// The journal of the key pair whose secret key is key: KEY.tamok-journal.
std::string journal_of(const std::string& key);

// How long a command waits for the lock of a key folder or of a journal
// that another process holds, before it gives up with an error naming it.
inline constexpr int kLockWaitSeconds = 10;

// Writes a finished key pair (the texts of both files) under temporary
// names and installs it so that a kill at any moment leaves the old pair,
// the new pair, or a journal from which recover_key finishes the new one.
// Under the lock of the secret key's folder: the journal's own temporary
// file is written first, naming both temporary files before they exist
// (so that the next run finds every file a killed run made); then both
// files are written and synced, the journal installed and synced, the
// public key installed, then the secret key, then the journal removed. The
// old secret key is never replaced before the new public key is in place,
// so until then the old one can give its public key back. Without replace,
// a target that appears meanwhile makes it fail and undo what it installed.
void install_key_pair(const std::string& pub, std::string_view pub_text, const std::string& sec,
                      std::string_view sec_text, bool replace, const PairCheck& belongs);

// Repairs what killed runs of the tool left for the secret key file key,
// under the lock of its folder. Reads one journal only, KEY.tamok-journal,
// and obeys it only if it is a regular file of this user naming exactly a
// temporary file of KEY (in KEY's folder) and one of a public key (beside
// that public key); a journal naming anything else fails (exit 2) and is
// left as it is. A journal another process holds is waited for (at most
// kLockWaitSeconds). The journal's secret key is installed only if it
// belongs to its public key, that public key only if it is a complete key
// of the pair; what does not check is dropped and the old pair stays. Then
// the abandoned temporary files of the journal and of KEY go (names of the
// tool's pattern, regular files owned by this user, not locked). Writes a
// note on standard error for each pair it finishes.
void recover_key(const std::string& key, const PairCheck& belongs);

// Removes the abandoned temporary files of an output (TARGET.tamok-tmp-*,
// regular files of this user that no live writer locks). Files of other
// names in its folder are never touched.
void remove_abandoned_temporaries(const std::string& target);

// Fails (exit 2, with the chmod or chown line that fixes it) unless the
// folder of the secret key file key is owned by this user or root and
// group and others may not write it (a sticky 1777 folder included), and,
// if key exists, it is owned by this user or root. A folder that is not
// there yet (keygen makes it) passes.
void check_key_place(const std::string& key);

// fsync of the folder of path, so that new names survive a crash; errors
// are ignored (some file systems refuse fsync on folders).
void sync_folder_of(const std::string& path);

}  // namespace tamok::cli
