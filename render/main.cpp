// qtp-render: applies the module's effects to a PNG or a built-in picture.
#include <cstdio>
#include <iostream>

#include "error.h"
#include "options.h"
#include "run.h"
#include "version.h"

int main(int argc, char **argv) {
    using namespace qtp::render;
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
