// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "cli/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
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

// The journal: a first line, the way of installing, and the two temporary
// files (absolute, each after its length, so that any name fits).
constexpr std::string_view kJournalHead = "tamok-sign key pair journal 1\n";

std::string journal_text(const NewFile& pub, const NewFile& sec) {
    std::string t(kJournalHead);
    t += sec.replaces() ? "rename\n" : "link\n";
    for (const NewFile* f : {&pub, &sec}) {
        const std::string p = absolute(f->temporary());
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

// Installs the temporary file tmp (if it is still there and ours) at its
// target, for the journal at journal. True if the target now holds it.
bool put_in_place(const std::string& tmp, bool replace, const std::string& journal) {
    const std::string target = *temporary_target(tmp);
    struct stat t {};
    if (!ours(tmp, t)) return false;
    const auto cannot = [&](int err) {
        fail(target + ": an interrupted keygen cannot be finished here (" + os_error(err) + "); remove " + journal +
             " to keep the files as they are");
    };
    if (replace) {
        if (::rename(tmp.c_str(), target.c_str()) != 0) cannot(errno);
        return true;
    }
    if (::link(tmp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        struct stat now {};
        // Linked already, by the run that was killed.
        const bool same = err == EEXIST && ::lstat(target.c_str(), &now) == 0 && id_of(now) == id_of(t);
        if (!same) cannot(err);
    }
    ::unlink(tmp.c_str());
    return true;
}

void finish_journal(const std::string& path, const PairCheck& belongs) {
    const int fd = lock_if_abandoned(path);
    if (fd < 0) return;
    FdCloser closer{fd};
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
    const auto j = parse_journal(text);
    if (!j) fail(path + ": not a journal of tamok-sign keygen (remove it if no keygen is running)");

    const std::string pub = *temporary_target(j->pub_tmp);
    const std::string sec = *temporary_target(j->sec_tmp);
    put_in_place(j->pub_tmp, j->replace, path);
    // The new secret key only joins the public key it belongs to; otherwise
    // the public key never got in place and the old pair stays as it is.
    bool finished = false;
    struct stat st {};
    if (ours(j->sec_tmp, st)) {
        if (belongs(pub, j->sec_tmp)) {
            finished = put_in_place(j->sec_tmp, j->replace, path);
        } else {
            ::unlink(j->sec_tmp.c_str());
        }
    }
    sync_folder_of(pub);
    sync_folder_of(sec);
    ::unlink(path.c_str());
    sync_folder_of(path);
    if (finished) std::fprintf(stderr, "tamok-sign: finished the key pair %s, %s of an interrupted keygen\n", pub.c_str(), sec.c_str());
}

void remove_if_abandoned(const std::string& path) {
    const int fd = lock_if_abandoned(path);
    if (fd < 0) return;
    ::unlink(path.c_str());
    ::close(fd);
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

NewFile::NewFile(std::string target, mode_t mode, bool replace) : target_(std::move(target)), replace_(replace) {
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    // A fresh name beside the target, in the same folder so that the link or
    // rename is atomic; a name taken by someone else is never opened. The
    // lock tells the cleanup of other runs that this writer lives; a
    // cleanup that took the name just before the lock is noticed (the name
    // no longer leads to this file) and another name is tried.
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        uint8_t r[6];
        os_random(r);
        static constexpr char kHex[] = "0123456789abcdef";
        path_ = target_;
        path_ += kTempInfix;
        for (const uint8_t b : r) {
            path_ += kHex[b >> 4];
            path_ += kHex[b & 15];
        }
        const int fd = ::open(path_.c_str(), kFlags, mode);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) fail(target_ + ": cannot create: " + os_error(errno));
        int rc;
        while ((rc = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        struct stat mine {}, named {};
        if (rc == 0 && ::fstat(fd, &mine) == 0 && ::lstat(path_.c_str(), &named) == 0 && id_of(mine) == id_of(named)) {
            fd_ = fd;
            id_ = id_of(mine);
        } else {
            ::close(fd);
        }
    }
    if (fd_ < 0) fail(target_ + ": cannot create a new file beside it");
}

NewFile::~NewFile() {
    if (!installed_) ::unlink(path_.c_str());
    if (fd_ >= 0) ::close(fd_);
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
}

void NewFile::install() {
    if (replace_) {
        if (::rename(path_.c_str(), target_.c_str()) != 0) fail(target_ + ": cannot replace: " + os_error(errno));
        installed_ = true;
        return;
    }
    if (::link(path_.c_str(), target_.c_str()) != 0) {
        if (errno == EEXIST) fail(target_ + ": already exists (-f replaces it)");
        fail(target_ + ": cannot create: " + os_error(errno));
    }
    installed_ = true;
    ::unlink(path_.c_str());
}

void NewFile::uninstall() {
    struct stat st {};
    if (installed_ && ::lstat(target_.c_str(), &st) == 0 && id_of(st) == id_) ::unlink(target_.c_str());
}

void install_key_pair(NewFile& pub, NewFile& sec) {
    // One keygen at a time installs into the secret key's folder, so that
    // two at once cannot leave one's public key beside the other's secret
    // key (best effort: a folder that cannot be locked is not).
    const int folder = ::open(folder_of(sec.target()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const FdCloser folder_closer{folder};
    if (folder >= 0) {
        while (::flock(folder, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    std::string journal_name = sec.target();
    journal_name += kJournalSuffix;
    NewFile journal(journal_name, 0600, /*replace=*/true);
    journal.write(journal_text(pub, sec));
    journal.finish();
    // The temporary names, then the journal, are on the device before any
    // target changes.
    sync_folder_of(pub.temporary());
    sync_folder_of(sec.temporary());
    journal.install();
    sync_folder_of(journal.target());
    try {
        pub.install();
        sec.install();
    } catch (const Failure&) {
        // Without replace only a name that appeared meanwhile stops it: what
        // was installed goes again. With replace (a rename that failed) the
        // journal and the new secret key stay, for the next run to finish.
        if (!sec.replaces()) {
            pub.uninstall();
            journal.uninstall();
        } else {
            sec.keep();
        }
        throw;
    }
    sync_folder_of(pub.target());
    sync_folder_of(sec.target());
    journal.uninstall();
    sync_folder_of(journal.target());
}

void recover_folder(const std::string& path, const PairCheck& belongs) {
    const std::string folder = folder_of(path);
    DIR* d = ::opendir(folder.c_str());
    if (d == nullptr) return;
    std::vector<std::string> journals, temporaries;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        const std::string full = folder == "." ? std::string(name) : folder + "/" + std::string(name);
        if (name.ends_with(kJournalSuffix)) journals.push_back(full);
        if (temporary_target(name)) temporaries.push_back(full);
    }
    ::closedir(d);
    // Journals first: they name temporary files that must not go before.
    for (const std::string& j : journals) finish_journal(j, belongs);
    for (const std::string& t : temporaries) remove_if_abandoned(t);
}

void sync_folder_of(const std::string& path) {
    const int fd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace tamok::cli
