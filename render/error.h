// The renderer's one error type: a message for the user, already naming the
// file, option or primitive it is about, and the exit status it leads to.
#ifndef QTP_RENDER_ERROR_H
#define QTP_RENDER_ERROR_H

#include <stdexcept>
#include <string>

namespace qtp::render {

enum ExitStatus { kOk = 0, kFailed = 1, kUsage = 2 };

class Error : public std::runtime_error {
public:
    explicit Error(const std::string &message, int status = kFailed) : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// A mistake on the command line: exit status 2.
inline Error usageError(const std::string &message) { return Error(message, kUsage); }

}  // namespace qtp::render

#endif
