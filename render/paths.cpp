#include "paths.h"

#include <cctype>

namespace qtp::render {

std::string folderOf(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string extensionOf(const std::string &path) {
    const std::string base = baseOf(path);
    const size_t dot = base.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return "";
    std::string e = base.substr(dot);
    for (char &c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

}  // namespace qtp::render
