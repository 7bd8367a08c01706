/*
 * Splits paths at their last slash, as text and without normalising them, and classifies what stat
 * finds. isSpecialFile() compares the exact words kindAt() returns, so the two must change
 * together.
 */
#include "paths.h"

#include <cctype>

#include <sys/stat.h>

namespace qtp::render {

std::string folderOf(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // For "/x" the text before the slash is empty, so the root is named outright.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string extensionOf(const std::string &path) {
    const std::string base = baseOf(path);
    const size_t dot = base.find_last_of('.');
    // A leading dot marks a hidden name, not an extension: ".png" gives "", "a.tar.GZ" gives
    // ".gz".
    if (dot == std::string::npos || dot == 0) return "";
    std::string e = base.substr(dot);
    for (char &c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

std::string kindAt(const std::string &path) {
    struct stat st;
    // Any stat failure counts as nothing there.
    if (::stat(path.c_str(), &st) != 0) return "";
    if (S_ISREG(st.st_mode)) return "a file";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    return "a socket";
}

bool isSpecialFile(const std::string &path) {
    const std::string kind = kindAt(path);
    return !kind.empty() && kind != "a file" && kind != "a folder";
}

}  // namespace qtp::render
