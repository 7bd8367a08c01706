// The files a run writes, claimed before any work and committed together, so
// that a failed or interrupted run leaves nothing behind and nothing already
// at an output path is harmed:
// - a new or regular file is written to a temporary file beside it (made at
//   claim time, which proves the folder writable) and renamed over it only
//   when the whole run has succeeded, keeping an existing file's permission
//   bits;
// - a symbolic link is followed, and its target replaced the same way;
// - anything else that exists (a device, a FIFO, a terminal) and "-"
//   (standard output) is written in place, streaming, at commit;
// - the input file itself is refused (exit status 2) unless forced.
#ifndef QTP_RENDER_OUTPUTS_H
#define QTP_RENDER_OUTPUTS_H

#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qtp::render {

class Outputs {
public:
    // `input` is the picture's path ("" for the built-in one, "-" for
    // standard input); `force` lets an output replace it.
    Outputs(const std::string &input, bool force);
    // Removes whatever was not committed: the temporary files, then the
    // folders this run made, if they are empty.
    ~Outputs();
    Outputs(const Outputs &) = delete;
    Outputs &operator=(const Outputs &) = delete;

    // Claims `path` (making its folder); answers the slot to fill. Every
    // claim comes before the first fill.
    size_t claim(const std::string &path);
    // The file's bytes; any thread may fill a slot, each slot once.
    void fill(size_t slot, std::string bytes);
    // The same as the pieces one after another, each let go once written.
    void fill(size_t slot, std::vector<std::string> pieces);
    // The bytes a slot was filled with.
    uint64_t size(size_t slot) const { return slots_[slot].size; }
    // Writes the streamed outputs and renames every temporary file into place.
    void commit();

    bool toStandardOutput() const;

private:
    // Makes `dir` and any missing parents.
    void makeFolder(const std::string &dir);

    struct Slot {
        std::string path;  // as given, for messages
        std::string target;  // where the bytes end up, links followed
        std::string temp;  // empty: streamed at commit
        std::vector<std::string> bytes;  // a streamed output's pieces, until commit
        uint64_t size = 0;
    };
    std::vector<Slot> slots_;
    std::vector<std::string> madeFolders_;
    bool haveInput_ = false, force_;
    dev_t inputDevice_ = 0;
    ino_t inputInode_ = 0;
    std::string input_;
    bool committed_ = false;
};

}  // namespace qtp::render

#endif
