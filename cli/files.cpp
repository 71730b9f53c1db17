// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "cli/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/failure.h"
#include "tamok/sign.hpp"

namespace tamok::cli {
namespace {

std::string os_error(int err) { return std::strerror(err); }

FileId id_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<NameId> name_id(const std::string& path) {
    struct stat st {};
    if (::stat(folder_of(path).c_str(), &st) != 0) return std::nullopt;
    return NameId{id_of(st), base_of(path)};
}

std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::vector<char> buf(4096);
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE) fail("cannot find the working folder: " + os_error(errno));
        buf.resize(buf.size() * 2);
    }
    return std::string(buf.data()) + "/" + path;
}

// Closes the descriptor when the scope ends (also on a failure).
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens path for reading and refuses folders; with regular_only also every
// other kind but a regular file. That open does not block (a FIFO without a
// writer would hang it) and blocking reads are restored after the check.
// Otherwise (a message) it blocks: a FIFO opened without blocking would read
// as empty until its writer comes.
int open_for_reading(const std::string& path, bool regular_only, struct stat& st) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (regular_only ? O_NONBLOCK : 0));
    if (fd < 0) fail(path + ": cannot open: " + os_error(errno));
    FdCloser closer{fd};
    if (::fstat(fd, &st) != 0) fail(path + ": cannot open: " + os_error(errno));
    if (S_ISDIR(st.st_mode)) fail(path + ": is a directory");
    if (regular_only && !S_ISREG(st.st_mode)) fail(path + ": not a regular file");
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) fail(path + ": cannot open: " + os_error(errno));
    closer.fd = -1;
    return fd;
}

std::string octal_mode(mode_t m) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(m & 07777));
    return buf;
}

// The target of a temporary file name TARGET.tamok-tmp-XXXXXXXXXXXX, or
// nullopt for any other name.
std::optional<std::string> temporary_target(std::string_view path) {
    constexpr std::size_t kDigits = 12;
    if (path.size() < kTempInfix.size() + kDigits + 1) return std::nullopt;
    const std::size_t at = path.size() - kDigits - kTempInfix.size();
    if (path.substr(at, kTempInfix.size()) != kTempInfix) return std::nullopt;
    for (const char c : path.substr(path.size() - kDigits)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    }
    return std::string(path.substr(0, at));
}

// A fresh temporary name of target: TARGET.tamok-tmp- and 12 random hex digits.
std::string temporary_name(const std::string& target) {
    uint8_t r[6];
    os_random(r);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string path = target;
    path += kTempInfix;
    for (const uint8_t b : r) {
        path += kHex[b >> 4];
        path += kHex[b & 15];
    }
    return path;
}

// A file of ours at path: a regular file (not a link) owned by this user.
bool ours(const std::string& path, struct stat& st) {
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// Opens a file of ours and takes its lock without waiting: -1 if it is not
// ours, is locked by a live writer, or changed meanwhile.
int lock_if_abandoned(const std::string& path) {
    struct stat before {};
    if (!ours(path, before)) return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || id_of(st) != id_of(before)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void remove_if_abandoned(const std::string& path) {
    const int fd = lock_if_abandoned(path);
    if (fd < 0) return;
    ::unlink(path.c_str());
    ::close(fd);
}

// Takes the exclusive lock of fd, waiting at most kLockWaitSeconds for a
// holder to let it go (a live keygen holds its journal and its folder for
// the few milliseconds of an install). False if the time ran out.
bool lock_within_bound(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kLockWaitSeconds);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return true;  // not lockable here: best effort
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The lock of a key's folder: one process at a time repairs, cleans or
// installs key pairs there (best effort: a folder that cannot be opened is
// not locked).
class FolderLock {
public:
    explicit FolderLock(const std::string& path_in_folder) {
        const std::string folder = folder_of(path_in_folder);
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0 && !lock_within_bound(fd_)) {
            ::close(fd_);
            fail(folder + ": another process has held the lock of this key folder for " +
                 std::to_string(kLockWaitSeconds) + " s; try again when it is done");
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

// The journal: a first line, the way of installing, and the two temporary
// files (absolute, each after its length, so that any name fits).
constexpr std::string_view kJournalHead = "tamok-sign key pair journal 1\n";

std::string journal_text(bool replace, const std::string& pub_tmp, const std::string& sec_tmp) {
    std::string t(kJournalHead);
    t += replace ? "rename\n" : "link\n";
    for (const std::string* f : {&pub_tmp, &sec_tmp}) {
        const std::string p = absolute(*f);
        t.append(std::to_string(p.size())).append(1, ' ').append(p).append(1, '\n');
    }
    return t;
}

struct Journal {
    bool replace = false;
    std::string pub_tmp, sec_tmp;
};

std::optional<Journal> parse_journal(std::string_view t) {
    if (!t.starts_with(kJournalHead)) return std::nullopt;
    t.remove_prefix(kJournalHead.size());
    Journal j;
    if (t.starts_with("rename\n")) {
        j.replace = true;
        t.remove_prefix(7);
    } else if (t.starts_with("link\n")) {
        t.remove_prefix(5);
    } else {
        return std::nullopt;
    }
    for (std::string* p : {&j.pub_tmp, &j.sec_tmp}) {
        std::size_t n = 0, i = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9' && i < 6) n = n * 10 + static_cast<std::size_t>(t[i++] - '0');
        if (i == 0 || i >= t.size() || t[i] != ' ' || t.size() - i - 1 < n + 1 || t[i + 1 + n] != '\n') return std::nullopt;
        *p = std::string(t.substr(i + 1, n));
        t.remove_prefix(i + 2 + n);
        if (!temporary_target(*p) || (*p)[0] != '/') return std::nullopt;
    }
    if (!t.empty()) return std::nullopt;
    return j;
}

// Reads a journal (at most a few KiB) from fd.
std::string read_journal(int fd) {
    std::string text(4 * 4096 + 1, '\0');
    std::size_t n = 0;
    for (;;) {
        const ssize_t got = ::read(fd, text.data() + n, text.size() - n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        n += static_cast<std::size_t>(got);
        if (n == text.size()) break;
    }
    text.resize(n);
    return text;
}

// The path a journal of key may not name, or "" if both names are the
// ones it may: the secret key's temporary file is KEY.tamok-tmp-... in
// KEY's folder; the public key's is PUB.tamok-tmp-... beside some PUB that
// is neither KEY, a journal nor a temporary name itself.
std::string name_not_allowed(const Journal& j, const std::string& key) {
    const std::optional<NameId> key_name = name_id(key);
    const std::optional<NameId> sec_name = name_id(j.sec_tmp);
    if (!key_name || !sec_name || sec_name->folder != key_name->folder ||
        temporary_target(sec_name->base) != key_name->base) {
        return j.sec_tmp;
    }
    const std::string pub = *temporary_target(j.pub_tmp);
    const std::string pub_base = base_of(pub);
    const std::optional<NameId> pub_name = name_id(pub);
    if (pub_base.empty() || pub_base == "." || pub_base == ".." || pub_base.ends_with(kJournalSuffix) ||
        temporary_target(pub_base) || !pub_name || *pub_name == *key_name) {
        return j.pub_tmp;
    }
    return {};
}

// Whether a file a journal names is there to be installed: false if it is
// not there; fails (naming the journal) if something else than a regular
// file of this user is there.
bool pending(const std::string& tmp, const std::string& journal, struct stat& st) {
    if (::lstat(tmp.c_str(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        fail(journal + ": names " + tmp + ", which is not a regular file of yours; nothing done (remove " + journal +
             " if no keygen is running)");
    }
    return true;
}

// Installs the temporary file tmp at its target, for the journal at journal.
void put_in_place(const std::string& tmp, const struct stat& t, bool replace, const std::string& journal) {
    const std::string target = *temporary_target(tmp);
    const auto cannot = [&](int err) {
        fail(target + ": an interrupted keygen cannot be finished here (" + os_error(err) + "); remove " + journal +
             " to keep the files as they are");
    };
    if (replace) {
        if (::rename(tmp.c_str(), target.c_str()) != 0) cannot(errno);
        return;
    }
    if (::link(tmp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        struct stat now {};
        // Linked already, by the run that was killed.
        const bool same = err == EEXIST && ::lstat(target.c_str(), &now) == 0 && id_of(now) == id_of(t);
        if (!same) cannot(err);
    }
    ::unlink(tmp.c_str());
}

// Opens and locks the journal of key: -1 if there is none. Waits for a
// holder (bounded); a journal replaced or removed meanwhile is opened again.
int open_journal(const std::string& path) {
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) return -1;
        if (fd < 0 && errno == ELOOP) fail(path + ": a symbolic link, not a journal of tamok-sign keygen; nothing done");
        if (fd < 0) fail(path + ": cannot open: " + os_error(errno));
        FdCloser closer{fd};
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            fail(path + ": not a regular file of yours, so not obeyed as a journal; nothing done (remove it if no "
                        "keygen is running)");
        }
        if (!lock_within_bound(fd)) {
            fail(path + ": another process has held this journal for " + std::to_string(kLockWaitSeconds) +
                 " s; nothing done (remove it if no keygen is running)");
        }
        struct stat now {};
        if (::lstat(path.c_str(), &now) == 0 && id_of(now) == id_of(st)) {
            closer.fd = -1;
            return fd;
        }
    }
}

// Finishes or drops the pair the journal of key names (see recover_key).
void finish_journal(const std::string& key, const PairCheck& belongs) {
    const std::string path = journal_of(key);
    const int fd = open_journal(path);
    if (fd < 0) return;
    FdCloser closer{fd};
    const auto j = parse_journal(read_journal(fd));
    if (!j) fail(path + ": not a journal of tamok-sign keygen (remove it if no keygen is running)");
    if (const std::string bad = name_not_allowed(*j, key); !bad.empty()) {
        fail(path + ": names " + bad + ", which is not a temporary file of " + key +
             " or of a public key; nothing done (remove " + path + " if no keygen is running)");
    }
    const std::string pub = *temporary_target(j->pub_tmp);
    const std::string sec = *temporary_target(j->sec_tmp);
    struct stat pub_st {}, sec_st {};
    bool pub_pending = pending(j->pub_tmp, path, pub_st);
    const bool sec_pending = pending(j->sec_tmp, path, sec_st);
    struct stat now {};
    if (pub_pending && !j->replace && ::lstat(pub.c_str(), &now) == 0 && id_of(now) == id_of(pub_st)) {
        // Linked already, by the run that was killed.
        ::unlink(j->pub_tmp.c_str());
        pub_pending = false;
    }
    // Only a complete pair goes in: the new public key with the new secret
    // key it belongs to, or the new secret key beside the public key it
    // belongs to that got in place. A secret key whose public key never got
    // in place is dropped and the pair in place stays as it is.
    // A public key's temporary file may be in any folder: it is never
    // removed unless it went in place, and a journal whose files are not
    // the two halves of one pair is not obeyed at all.
    const auto refuse = [&](const std::string& why) {
        fail(path + ": " + why + "; nothing done (remove " + path + " if no keygen is running)");
    };
    bool finished = false;
    if (pub_pending && sec_pending) {
        if (!belongs(j->pub_tmp, j->sec_tmp)) refuse(j->pub_tmp + " and " + j->sec_tmp + " are not one key pair");
        put_in_place(j->pub_tmp, pub_st, j->replace, path);
        put_in_place(j->sec_tmp, sec_st, j->replace, path);
        finished = true;
    } else if (pub_pending) {
        refuse("names " + j->pub_tmp + ", but its secret key " + j->sec_tmp + " is gone");
    } else if (sec_pending && belongs(pub, j->sec_tmp)) {
        put_in_place(j->sec_tmp, sec_st, j->replace, path);
        finished = true;
    } else if (sec_pending) {
        // The new public key never got in place: the old pair stays.
        ::unlink(j->sec_tmp.c_str());
    }
    sync_folder_of(pub);
    sync_folder_of(sec);
    ::unlink(path.c_str());
    sync_folder_of(path);
    if (finished) std::fprintf(stderr, "tamok-sign: finished the key pair %s, %s of an interrupted keygen\n", pub.c_str(), sec.c_str());
}

// Each file in the folder of target whose name is a temporary name of target.
std::vector<std::string> temporaries_of(const std::string& target) {
    std::vector<std::string> found;
    const std::string folder = folder_of(target);
    const std::string base = base_of(target);
    DIR* d = ::opendir(folder.c_str());
    if (d == nullptr) return found;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (temporary_target(name) != base) continue;
        found.push_back(target.find('/') == std::string::npos ? std::string(name) : folder + "/" + std::string(name));
    }
    ::closedir(d);
    return found;
}

// A journal's temporary file left by a keygen killed before it installed
// the journal names the temporary files that keygen may have made: they
// go with it (where its names are the allowed ones).
void drop_abandoned_journal(const std::string& key, const std::string& tmp) {
    const int fd = lock_if_abandoned(tmp);
    if (fd < 0) return;
    FdCloser closer{fd};
    const auto j = parse_journal(read_journal(fd));
    if (j && name_not_allowed(*j, key).empty()) {
        remove_if_abandoned(j->pub_tmp);
        remove_if_abandoned(j->sec_tmp);
    }
    ::unlink(tmp.c_str());
}

// The names that the journals and journals' temporary files given name:
// read only to be spared, never obeyed.
std::vector<NameId> names_in_journals(const std::vector<std::string>& journals) {
    std::vector<NameId> spared;
    for (const std::string& path : journals) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        FdCloser closer{fd};
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const auto j = parse_journal(read_journal(fd));
        if (!j) continue;
        for (const std::string* p : {&j->pub_tmp, &j->sec_tmp}) {
            if (const auto n = name_id(*p)) spared.push_back(*n);
        }
    }
    return spared;
}

// Removes the abandoned temporary files in the folder of key (a folder of
// this user that no one else may write), sparing every file that a journal
// there names: that of another key pair whose keygen was killed waits for
// the next command with that key. Journals' own temporary files are left to
// the commands of their keys.
void sweep_key_folder(const std::string& key) {
    const std::string folder = folder_of(key);
    struct stat fst {};
    if (::stat(folder.c_str(), &fst) != 0) return;
    DIR* d = ::opendir(folder.c_str());
    if (d == nullptr) return;
    std::vector<std::string> journals, temporaries;
    const auto full = [&](std::string_view name) {
        return key.find('/') == std::string::npos ? std::string(name) : folder + "/" + std::string(name);
    };
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        const auto target = temporary_target(name);
        if (name.ends_with(kJournalSuffix) || (target && target->ends_with(kJournalSuffix))) {
            journals.push_back(full(name));
        } else if (target) {
            temporaries.push_back(full(name));
        }
    }
    ::closedir(d);
    const std::vector<NameId> spared = names_in_journals(journals);
    for (const std::string& t : temporaries) {
        const NameId n{id_of(fst), base_of(t)};
        if (std::find(spared.begin(), spared.end(), n) == spared.end()) remove_if_abandoned(t);
    }
}

std::string user_name(uid_t uid) {
    if (const passwd* pw = ::getpwuid(uid); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
    return std::to_string(uid);
}

bool owner_allowed(const struct stat& st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }

[[noreturn]] void not_owned(const std::string& path, const char* what, const struct stat& st) {
    fail(path + ": " + what + " is owned by " + user_name(st.st_uid) + ", not by you or root (chown " +
         user_name(::geteuid()) + " " + path + ")");
}

}  // namespace

std::string display_name(std::string_view path) {
    return path == "-" ? std::string("standard input") : std::string(path);
}

Place read_small_file(const std::string& path, SecretBuffer& out, bool secret) {
    struct stat st {};
    const int fd = open_for_reading(path, /*regular_only=*/true, st);
    FdCloser closer{fd};
    // Checked before a byte is read, as a key anyone else may read is no
    // longer secret and one they may write is no longer the owner's.
    constexpr mode_t kOthersReadWrite = S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
    if (secret && (st.st_mode & kOthersReadWrite) != 0) {
        fail(path + ": permissions " + octal_mode(st.st_mode) +
             " are too open: group or others may read or write this secret key (chmod 600 " + path + ")");
    }
    if (secret && !owner_allowed(st)) not_owned(path, "the secret key", st);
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
    return {path, id_of(st), name_id(path)};
}

MessageFile::MessageFile(std::string path) : path_(std::move(path)) {
    struct stat st {};
    place_.path = display_name(path_);
    if (path_ != "-") {
        fd_ = open_for_reading(path_, /*regular_only=*/false, st);
#if defined(POSIX_FADV_SEQUENTIAL)  // not on macOS
        (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
        place_.file = id_of(st);
        place_.name = name_id(path_);
        return;
    }
    fd_ = STDIN_FILENO;
    if (::fstat(fd_, &st) == 0) {
        if (S_ISDIR(st.st_mode)) fail("standard input is a directory");
        place_.file = id_of(st);
    }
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

Place output_place(const std::string& path) {
    Place p{path, std::nullopt, name_id(path)};
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) fail(path + ": is a directory");
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) fail(path + ": not a regular file, not replaced");
        p.file = id_of(st);
    }
    return p;
}

void check_distinct(std::span<const Place> inputs, std::span<const Place> outputs) {
    const auto same = [](const Place& a, const Place& b) {
        return (a.file && b.file && *a.file == *b.file) || (a.name && b.name && *a.name == *b.name);
    };
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (const Place& in : inputs) {
            if (same(outputs[i], in)) fail(outputs[i].path + ": is also the input " + in.path + "; nothing written");
        }
        for (std::size_t k = 0; k < i; ++k) {
            if (same(outputs[i], outputs[k])) {
                fail(outputs[i].path + ": is also the output " + outputs[k].path + "; nothing written");
            }
        }
    }
}

void os_random(std::span<uint8_t> out) {
    try {
        tamok::detail::os_random(out.data(), out.size());
    } catch (const std::system_error& e) {
        fail("cannot get random bytes from the operating system: " + os_error(e.code().value()));
    }
}

namespace {

constexpr int kNewFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

// Locks the new file fd at path: false (fd closed) if a cleanup of another
// run took the name just before the lock (the name no longer leads to it).
bool lock_new(int fd, const std::string& path, FileId& id) {
    int rc;
    while ((rc = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    struct stat mine {}, named {};
    if (rc == 0 && ::fstat(fd, &mine) == 0 && ::lstat(path.c_str(), &named) == 0 && id_of(mine) == id_of(named)) {
        id = id_of(mine);
        return true;
    }
    ::close(fd);
    return false;
}

}  // namespace

NewFile::NewFile(std::string target, mode_t mode, bool replace, const std::string* shown)
    : target_(std::move(target)), shown_(shown ? *shown : target_), replace_(replace) {
    // A fresh name beside the target, in the same folder so that the link or
    // rename is atomic; a name taken by someone else is never opened. The
    // lock tells the cleanup of other runs that this writer lives.
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        path_ = temporary_name(target_);
        const int fd = ::open(path_.c_str(), kNewFileFlags, mode);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) fail(shown_ + ": cannot create: " + os_error(errno));
        if (lock_new(fd, path_, id_)) fd_ = fd;
    }
    if (fd_ < 0) fail(shown_ + ": cannot create a new file beside it");
}

NewFile::NewFile(std::string target, mode_t mode, bool replace, std::string temporary)
    : target_(std::move(target)), shown_(target_), path_(std::move(temporary)), replace_(replace) {
    const int fd = ::open(path_.c_str(), kNewFileFlags, mode);
    if (fd < 0) fail(shown_ + ": cannot create: " + os_error(errno));
    if (!lock_new(fd, path_, id_)) fail(shown_ + ": cannot create a new file beside it");
    fd_ = fd;
}

NewFile::~NewFile() {
    if (!installed_) ::unlink(path_.c_str());
    if (fd_ >= 0) ::close(fd_);
}

void NewFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) fail(shown_ + ": write error: " + os_error(errno));
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

void NewFile::finish() {
    if (::fsync(fd_) != 0) fail(shown_ + ": write error: " + os_error(errno));
}

void NewFile::install() {
    if (replace_) {
        if (::rename(path_.c_str(), target_.c_str()) != 0) fail(shown_ + ": cannot replace: " + os_error(errno));
        installed_ = true;
        return;
    }
    if (::link(path_.c_str(), target_.c_str()) != 0) {
        if (errno == EEXIST) fail(shown_ + ": already exists (-f replaces it)");
        fail(shown_ + ": cannot create: " + os_error(errno));
    }
    installed_ = true;
    ::unlink(path_.c_str());
}

void NewFile::uninstall() {
    struct stat st {};
    if (installed_ && ::lstat(target_.c_str(), &st) == 0 && id_of(st) == id_) ::unlink(target_.c_str());
}

std::string journal_of(const std::string& key) {
    std::string j = key;
    j += kJournalSuffix;
    return j;
}

void install_key_pair(const std::string& pub, std::string_view pub_text, const std::string& sec,
                      std::string_view sec_text, bool replace, const PairCheck& belongs) {
    // One process at a time installs into or repairs the secret key's
    // folder, so that two keygens at once cannot leave one's public key
    // beside the other's secret key, nor a repair take a file being made.
    const FolderLock lock(sec);
    finish_journal(sec, belongs);
    // Its errors name the secret key: the journal is no file of the user's.
    NewFile journal(journal_of(sec), 0600, /*replace=*/true, &sec);
    // The names of both temporary files are in the journal's own temporary
    // file before either exists: a run killed from here on leaves nothing
    // the next run cannot find.
    const std::string pub_tmp = temporary_name(pub), sec_tmp = temporary_name(sec);
    journal.write(journal_text(replace, pub_tmp, sec_tmp));
    NewFile pub_file(pub, 0644, replace, pub_tmp);
    NewFile sec_file(sec, 0600, replace, sec_tmp);
    pub_file.write(pub_text);
    sec_file.write(sec_text);
    pub_file.finish();
    sec_file.finish();
    journal.finish();
    // The temporary names, then the journal, are on the device before any
    // target changes.
    sync_folder_of(pub_tmp);
    sync_folder_of(sec_tmp);
    journal.install();
    sync_folder_of(journal.target());
    try {
        pub_file.install();
        sec_file.install();
    } catch (const Failure&) {
        // Without replace only a name that appeared meanwhile stops it: what
        // was installed goes again. With replace (a rename that failed) the
        // journal and the new secret key stay, for the next run to finish.
        if (!replace) {
            pub_file.uninstall();
            journal.uninstall();
        } else {
            sec_file.keep();
        }
        throw;
    }
    sync_folder_of(pub);
    sync_folder_of(sec);
    journal.uninstall();
    sync_folder_of(journal.target());
}

void recover_key(const std::string& key, const PairCheck& belongs) {
    const FolderLock lock(key);
    // The journal first: it names temporary files that must not go before.
    finish_journal(key, belongs);
    for (const std::string& t : temporaries_of(journal_of(key))) drop_abandoned_journal(key, t);
    sweep_key_folder(key);
}

void remove_abandoned_temporaries(const std::string& target) {
    for (const std::string& t : temporaries_of(target)) remove_if_abandoned(t);
}

void check_key_place(const std::string& key) {
    const std::string folder = folder_of(key);
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (!owner_allowed(st)) not_owned(folder, "the folder of the secret key", st);
        // Who may write the folder may put a key of theirs in place of ours.
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            fail(folder + ": group or others may write the folder of the secret key (mode " + octal_mode(st.st_mode) +
                 "), so its key may not be yours (chmod go-w " + folder + ")");
        }
    }
    if (::lstat(key.c_str(), &st) == 0 && !owner_allowed(st)) not_owned(key, "the secret key", st);
}

void sync_folder_of(const std::string& path) {
    const int fd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace tamok::cli
