#include "outputs.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "error.h"
#include "png_io.h"

namespace qtp::render {

namespace {

// Temporary files and new folders alive in this process, for the signal
// handler: it removes them when the run is interrupted. The lists change only
// with the handled signals blocked, so the handler never sees one half changed.
std::vector<std::string> *g_temps = nullptr;
std::vector<std::string> *g_folders = nullptr;
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void removeTempsAndDie(int sig) {
    if (g_temps)
        for (const std::string &t : *g_temps) ::unlink(t.c_str());
    if (g_folders)
        for (auto it = g_folders->rbegin(); it != g_folders->rend(); ++it) ::rmdir(it->c_str());
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : kSignals) sigaddset(&set, s);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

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

std::string folderOf(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t fileMode() {  // what a plain new file gets under the user's umask
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

Outputs::Outputs() {
    if (!g_temps) {
        g_temps = new std::vector<std::string>;
        g_folders = new std::vector<std::string>;
        for (int s : kSignals) std::signal(s, removeTempsAndDie);
    }
}

Outputs::~Outputs() {
    if (committed_) return;
    for (const Staged &s : staged_) {
        ::unlink(s.temp.c_str());
        forget(g_temps, s.temp);
    }
    for (auto it = madeFolders_.rbegin(); it != madeFolders_.rend(); ++it) {
        ::rmdir(it->c_str());
        forget(g_folders, *it);
    }
}

void Outputs::makeFolder(const std::string &dir) {
    if (dir.empty() || dir == "." || dir == "/") return;
    // Each prefix that ends a path component, shortest first.
    for (size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
        const std::string prefix = dir.substr(0, end);
        struct stat st;
        if (!prefix.empty() && prefix != "." && prefix != ".." && ::stat(prefix.c_str(), &st) != 0) {
            if (::mkdir(prefix.c_str(), 0777) != 0)
                throw Error(prefix + ": cannot create folder: " + std::strerror(errno));
            madeFolders_.push_back(prefix);
            SignalsBlocked blocked;
            g_folders->push_back(prefix);
        } else if (!prefix.empty() && !S_ISDIR(st.st_mode)) {
            throw Error(prefix + ": cannot create a folder there: a file of that name exists");
        }
        if (end == std::string::npos) break;
    }
}

void Outputs::stagePng(const std::string &path, const uint32_t *words, uint32_t width,
                       uint32_t height, bool alpha) {
    const std::string folder = folderOf(path);
    makeFolder(folder);
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw Error(path + ": cannot write: a folder of that name exists");

    std::string temp = folder + "/." + baseOf(path) + ".XXXXXX";
    int fd;
    {
        SignalsBlocked blocked;
        fd = ::mkstemp(temp.data());
        if (fd >= 0) g_temps->push_back(temp);
    }
    if (fd < 0) throw Error(path + ": cannot write: " + std::strerror(errno));
    staged_.push_back({temp, path});
    ::fchmod(fd, fileMode());

    std::FILE *file = ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        throw Error(path + ": cannot write: " + std::strerror(errno));
    }
    try {
        writePng(file, path, words, width, height, alpha);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    if (std::fflush(file) != 0 || std::ferror(file)) {
        const int e = errno;
        std::fclose(file);
        throw Error(path + ": cannot write: " + std::strerror(e));
    }
    if (std::fclose(file) != 0) throw Error(path + ": cannot write: " + std::strerror(errno));
}

void Outputs::commit() {
    for (const Staged &s : staged_)
        if (::rename(s.temp.c_str(), s.path.c_str()) != 0)
            throw Error(s.path + ": cannot write: " + std::strerror(errno));
    for (const Staged &s : staged_) forget(g_temps, s.temp);
    for (const std::string &f : madeFolders_) forget(g_folders, f);
    committed_ = true;
}

}  // namespace qtp::render
