// qtp-render: applies the module's effects to a PNG or a built-in picture.
#include <cstdio>
#include <iostream>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "error.h"
#include "options.h"
#include "run.h"
#include "version.h"

int main(int argc, char **argv) {
    using namespace qtp::render;
#ifdef __GLIBC__
    // Frames, pictures and encoded files are large and come and go: each
    // gets pages of its own that go back to the system when it is freed, so
    // that the memory in use is what --max-memory plans for (glibc would
    // otherwise raise this threshold to 32 MiB and keep freed frames).
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    try {
        const Options options = parseOptions(argc, argv);
        if (options.help) {
            std::cout << helpText();
            return kOk;
        }
        if (options.version) {
            std::cout << versionText();
            return kOk;
        }
        run(options, std::cout, std::cerr);
        return kOk;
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
