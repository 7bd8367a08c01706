// The progress line: one line on standard error, redrawn in place, when it
// is a terminal.
#ifndef QTP_RENDER_PROGRESS_H
#define QTP_RENDER_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <string>

namespace qtp::render {

class Progress {
public:
    Progress();
    ~Progress() { clear(); }
    // "label done/total", at most about ten times a second, always for the
    // first and the last.
    void show(const std::string &label, int64_t done, int64_t total);
    void clear();

private:
    bool on_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace qtp::render

#endif
