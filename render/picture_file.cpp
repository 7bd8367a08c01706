#include "picture_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include "error.h"
#include "jpeg_read.h"
#include "png_read.h"

namespace qtp::render {

namespace {

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

}  // namespace

Picture readPicture(const std::string &given, const SizeCheck &check, const RowProgress &progress) {
    const bool standardInput = given == "-";
    const std::string path = standardInput ? "standard input" : given;
    std::unique_ptr<std::FILE, FileCloser> file;
    if (standardInput) {
        // A pipe cannot seek back over the first bytes; a private copy of the
        // descriptor lets the reader close it like a file.
        const int fd = ::dup(STDIN_FILENO);
        if (fd >= 0) file.reset(::fdopen(fd, "rb"));
        if (!file) throw Error(path + ": cannot read: " + std::strerror(errno));
    } else {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) throw Error(path + ": cannot open: " + std::strerror(errno));
        if (S_ISDIR(st.st_mode)) throw Error(path + ": is a folder, not a PNG or JPEG file");
        file.reset(std::fopen(path.c_str(), "rb"));
        if (!file) throw Error(path + ": cannot read: " + std::strerror(errno));
    }

    // Enough of the start to tell the format and, for a PNG, its size; the
    // decoder is handed these bytes first, so that standard input needs no
    // seeking.
    uint8_t head[kPngHeadBytes];
    const size_t got = std::fread(head, 1, sizeof head, file.get());
    if (got < sizeof head && std::ferror(file.get())) throw Error(path + ": cannot read: " + std::strerror(errno));
    if (isPng(head, got)) return readPng(file.get(), head, got, path, check, progress);
    if (isJpeg(head, got)) return readJpeg(file.get(), head, got, path, check, progress);
    throw Error(path + ": not a PNG or JPEG file (it starts with neither's signature)");
}

}  // namespace qtp::render
