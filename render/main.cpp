// qtp-render: applies the module's effects to a PNG or JPEG picture, or to
// its built-in one.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "error.h"
#include "options.h"
#include "run.h"
#include "version.h"

namespace {

// What is meant for standard output must get there: a full disk or a closed
// pipe is a failure, not a lost summary.
int writeToStandardOutput(const std::string &text) {
    for (size_t at = 0; at < text.size();) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw qtp::render::Error(std::string("standard output: cannot write: ") + std::strerror(errno));
        at += size_t(n);
    }
    return qtp::render::kOk;
}

}  // namespace

int main(int argc, char **argv) {
    using namespace qtp::render;
#ifdef __GLIBC__
    // Frames, pictures and encoded files are large and come and go: each
    // gets pages of its own that go back to the system when it is freed, so
    // that the memory in use is what --max-memory plans for (glibc would
    // otherwise raise this threshold to 32 MiB and keep freed frames).
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    // A reader that goes away (`| head`, `| true`) is a failed write like a
    // full disk, reported and answered with status 1, not a silent death by
    // SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        const Options options = parseOptions(argc, argv);
        if (options.help) return writeToStandardOutput(helpText());
        if (options.version) return writeToStandardOutput(versionText());
        std::ostringstream summary;
        const std::string written = run(options, summary, std::cerr);
        try {
            return writeToStandardOutput(summary.str());
        } catch (const Error &e) {
            // The files are in place by now, whole and valid: say so rather
            // than leave the user to guess.
            throw Error(std::string(e.what()) + "; the run had written " + written);
        }
    } catch (const Error &e) {
        std::fflush(stdout);
        std::fprintf(stderr, "qtp-render: %s\n", e.what());
        return e.status();
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "qtp-render: out of memory (see --max-memory)\n");
        return kFailed;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "qtp-render: %s\n", e.what());
        return kFailed;
    }
}
