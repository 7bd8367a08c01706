/*
 * Redraws one counter in place on standard error, dropping updates that come too soon after the
 * last draw, and remembers whether a line is up so that `clear` erases only what `show` drew.
 */
#include "progress.h"

#include <cstdio>

#include <unistd.h>

namespace qtp::render {

Progress::Progress() : on_(::isatty(STDERR_FILENO) == 1) {}

void Progress::show(const std::string &label, int64_t done, int64_t total) {
    if (!on_) return;
    const auto now = std::chrono::steady_clock::now();
    if (done != total && done != 1 && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    std::fprintf(stderr, "\r%s %lld/%lld\033[K", label.c_str(), (long long)done, (long long)total);
    std::fflush(stderr);
    shown_ = true;
}

void Progress::clear() {
    if (shown_) std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    shown_ = false;
}

}  // namespace qtp::render
