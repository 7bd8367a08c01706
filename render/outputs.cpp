/*
 * Carries each output through three steps: claim settles whether a path gets a temporary file or
 * is streamed, fill stores the bytes in that file or in memory, and commit streams the held bytes
 * and then renames the files. Until commit reaches its end, the destructor undoes what was
 * claimed. Temporary files and new folders are also listed process-wide, because a signal handler
 * cannot reach an Outputs object; every change to a slot's temporary file or to the folders made
 * has to keep both records in step.
 */
#include "outputs.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "error.h"
#include "paths.h"

namespace qtp::render {

namespace {

// Temporary files and new folders alive in this process, for the signal
// handler: it removes them when the run is interrupted. The lists change only
// with the handled signals blocked, so the handler never sees one half changed.
std::vector<std::string> *g_temps = nullptr;
std::vector<std::string> *g_folders = nullptr;
bool g_terminal = false;
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// A write may take only part of the text, so it loops; on an error it gives up, as a handler has
// nobody to report to.
void writeAll(int fd, const char *s) {
    for (size_t n = std::strlen(s); n > 0;) {
        const ssize_t w = ::write(fd, s, n);
        if (w <= 0) return;
        s += w;
        n -= size_t(w);
    }
}

void removeTempsAndDie(int sig) {
    if (g_temps)
        for (const std::string &t : *g_temps) ::unlink(t.c_str());
    // Newest first, because a parent is listed before its child: with "a" and "a/b" made, "a/b"
    // has to go before "a" can be empty.
    if (g_folders)
        for (auto it = g_folders->rbegin(); it != g_folders->rend(); ++it) ::rmdir(it->c_str());
    // Only async-signal-safe calls here: the line is built from constants.
    if (g_terminal) writeAll(STDERR_FILENO, "\r\033[K");
    writeAll(STDERR_FILENO, sig == SIGINT    ? "qtp-render: interrupted (SIGINT); nothing written\n"
                            : sig == SIGTERM ? "qtp-render: interrupted (SIGTERM); nothing written\n"
                            : sig == SIGHUP  ? "qtp-render: interrupted (SIGHUP); nothing written\n"
                                             : "qtp-render: interrupted (SIGQUIT); nothing written\n");
    // Raising the signal again under its default action lets the parent process see a death by
    // that signal instead of an ordinary exit.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Puts back the mask it found instead of unblocking the signals, so a scope opened inside another
// leaves them blocked for the outer one.
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : kSignals) sigaddset(&set, s);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

private:
    sigset_t old_;
};

void forget(std::vector<std::string> *list, const std::string &path) {
    SignalsBlocked blocked;
    for (auto it = list->begin(); it != list->end(); ++it)
        if (*it == path) {
            list->erase(it);
            break;
        }
}

// The mask can only be read by setting it, hence the second call to put it back. A umask of 022
// gives 0666 & ~022 = 0644.
mode_t fileMode() {  // what a plain new file gets under the user's umask
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The path a chain of symbolic links ends at (which need not exist yet).
std::string followLinks(const std::string &path) {
    std::string p = path;
    // The limit ends a cycle of links. A dangling link makes lstat fail on its target, which is
    // then returned as the place to create the file.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        // Some file systems report a link's size as 0, so 4096 stands in. readlink adds no
        // terminator; the resize below cuts the buffer to the length it returned.
        std::string to(size_t(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(p.c_str(), to.data(), to.size());
        if (n < 0) return p;
        to.resize(size_t(n));
        // A relative link counts from the folder it lies in, not the working directory:
        // "out/a.png" pointing to "b.png" gives "out/b.png".
        p = to[0] == '/' ? to : folderOf(p) + "/" + to;
    }
    throw Error(path + ": cannot write: too many levels of symbolic links");
}

// Writes the pieces one after another, letting each go once written.
void writeStream(int fd, std::vector<std::string> &pieces, const std::string &name) {
    for (std::string &bytes : pieces) {
        for (size_t at = 0; at < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw Error(name + ": cannot write: " + std::strerror(errno));
            at += size_t(n);
        }
        // Swapping with an empty string gives the memory back, where clear() could keep the
        // capacity.
        std::string().swap(bytes);
    }
}

}  // namespace

Outputs::Outputs(const std::string &input, bool force) : force_(force), input_(input) {
    // The first Outputs sets this up for the whole process. The lists exist before the handler is
    // installed, and later objects share them.
    if (!g_temps) {
        g_temps = new std::vector<std::string>;
        g_folders = new std::vector<std::string>;
        g_terminal = ::isatty(STDERR_FILENO) == 1;
        for (int s : kSignals) std::signal(s, removeTempsAndDie);
    }
    struct stat st;
    // Device and inode identify the input however an output path spells it, hard links included.
    if (!input.empty() && input != "-" && ::stat(input.c_str(), &st) == 0) {
        haveInput_ = true;
        inputDevice_ = st.st_dev;
        inputInode_ = st.st_ino;
    }
}

// Also runs its cleanup after a commit that threw: a temporary file already renamed is no longer
// at its old name, and a folder holding a finished file is not empty, so rmdir leaves it.
Outputs::~Outputs() {
    if (committed_) return;
    for (const Slot &s : slots_) {
        if (s.temp.empty()) continue;
        ::unlink(s.temp.c_str());
        forget(g_temps, s.temp);
    }
    for (auto it = madeFolders_.rbegin(); it != madeFolders_.rend(); ++it) {
        ::rmdir(it->c_str());
        forget(g_folders, *it);
    }
}

// Looks at the claimed slots, so the answer holds only once the claims are made.
bool Outputs::toStandardOutput() const {
    for (const Slot &s : slots_)
        if (s.path == "-") return true;
    return false;
}

void Outputs::makeFolder(const std::string &dir) {
    // Searching from index 1 skips a leading slash: "/x/y" is tried as "/x", then "/x/y". Only
    // folders created here are recorded, so cleanup does not touch ones that were there before.
    if (dir.empty() || dir == "." || dir == "/") return;
    // Each prefix that ends a path component, shortest first.
    for (size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
        const std::string prefix = dir.substr(0, end);
        struct stat st;
        if (prefix.empty()) {
            // the root of an absolute path
        } else if (::stat(prefix.c_str(), &st) != 0) {
            if (::mkdir(prefix.c_str(), 0777) != 0)
                throw Error(prefix + ": cannot create folder: " + std::strerror(errno));
            madeFolders_.push_back(prefix);
            SignalsBlocked blocked;
            g_folders->push_back(prefix);
        } else if (!S_ISDIR(st.st_mode)) {
            throw Error(prefix + ": cannot create a folder there: " + kindAt(prefix) + " of that name exists");
        }
        if (end == std::string::npos) break;
    }
}

size_t Outputs::claim(const std::string &path) {
    Slot slot;
    slot.path = path;
    if (path == "-") {
        slots_.push_back(slot);
        return slots_.size() - 1;
    }
    makeFolder(folderOf(path));
    slot.target = followLinks(path);
    struct stat st;
    const bool exists = ::stat(slot.target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) throw Error(path + ": cannot write: a folder of that name exists");
    if (exists && haveInput_ && st.st_dev == inputDevice_ && st.st_ino == inputInode_ && !force_)
        throw usageError(path + " is the input file " + input_ +
                         "; writing it would destroy the picture (choose another --out, or --force)");
    // Only write permission is tested here; opening is left to commit, since opening a FIFO could
    // block before any work is done.
    if (exists && !S_ISREG(st.st_mode)) {
        // A device, a FIFO or a socket takes the bytes where it is; replacing
        // it with a file would break it for everyone else.
        if (::access(slot.target.c_str(), W_OK) != 0) throw Error(path + ": cannot write: " + std::strerror(errno));
        slots_.push_back(slot);
        return slots_.size() - 1;
    }

    // Beside the target, so that the rename stays within one file system: "out/rounds.png" gets
    // "out/.rounds.png.XXXXXX", whose X's mkstemp replaces.
    slot.temp = folderOf(slot.target) + "/." + baseOf(slot.target) + ".XXXXXX";
    int fd;
    {
        // A signal handled between creating the file and listing it would leave the file behind.
        SignalsBlocked blocked;
        fd = ::mkstemp(slot.temp.data());
        if (fd >= 0) g_temps->push_back(slot.temp);
    }
    if (fd < 0) throw Error(path + ": cannot write: " + std::strerror(errno));
    // Stored before the permission calls, so that the destructor finds the temporary file if one
    // of them fails.
    slots_.push_back(slot);
    // Keeps the error number, which close could overwrite before the message is built.
    int failed = 0;
    if (exists) {
        // The replacement keeps the file's permission bits, and its owner
        // when this process may give it.
        if (::fchmod(fd, st.st_mode & 07777) != 0) failed = errno;
        if (!failed && ::geteuid() == 0 && ::fchown(fd, st.st_uid, st.st_gid) != 0) failed = errno;
    } else if (::fchmod(fd, fileMode()) != 0) {
        failed = errno;
    }
    ::close(fd);
    if (failed) throw Error(path + ": cannot write: " + std::strerror(failed));
    return slots_.size() - 1;
}

void Outputs::fill(size_t index, std::string bytes) {
    std::vector<std::string> pieces;
    pieces.push_back(std::move(bytes));
    fill(index, std::move(pieces));
}

// The size is summed first because writing empties the pieces. Each call touches only its own
// slot, which lets threads fill different ones; a claim meanwhile could move the vector's storage
// under them.
void Outputs::fill(size_t index, std::vector<std::string> pieces) {
    Slot &s = slots_[index];
    s.size = 0;
    for (const std::string &p : pieces) s.size += p.size();
    if (s.temp.empty()) {
        s.bytes = std::move(pieces);
        return;
    }
    const int fd = ::open(s.temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) throw Error(s.path + ": cannot write: " + std::strerror(errno));
    try {
        writeStream(fd, pieces, s.path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    // Some file systems report a failed write only at close, so this is checked before commit can
    // rename the file over a good one.
    if (::close(fd) != 0) throw Error(s.path + ": cannot write: " + std::strerror(errno));
}

// Streams go first: they can fail half way, and at that point no existing file has been replaced.
void Outputs::commit() {
    for (Slot &s : slots_) {
        if (!s.temp.empty()) continue;
        if (s.path == "-") {
            writeStream(STDOUT_FILENO, s.bytes, "standard output");
            continue;
        }
        // Opening a FIFO waits for its reader, as any writer's would.
        const int fd = ::open(s.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) throw Error(s.path + ": cannot write: " + std::strerror(errno));
        try {
            writeStream(fd, s.bytes, s.path);
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
    }
    for (const Slot &s : slots_)
        if (!s.temp.empty() && ::rename(s.temp.c_str(), s.target.c_str()) != 0)
            throw Error(s.path + ": cannot write: " + std::strerror(errno));
    // Forgotten only after every rename, so that until then the signal handler still knows the
    // temporary files yet to be moved.
    for (const Slot &s : slots_)
        if (!s.temp.empty()) forget(g_temps, s.temp);
    for (const std::string &f : madeFolders_) forget(g_folders, f);
    // Set last, so that a throw from any step above leaves the destructor its cleanup.
    committed_ = true;
}

}  // namespace qtp::render
