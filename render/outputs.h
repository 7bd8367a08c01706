// The files a run writes, staged so that a failed or interrupted run leaves
// none behind: each PNG goes to a temporary file beside its final name and
// every one is renamed into place only when the whole run has succeeded.
#ifndef QTP_RENDER_OUTPUTS_H
#define QTP_RENDER_OUTPUTS_H

#include <cstdint>
#include <string>
#include <vector>

namespace qtp::render {

class Outputs {
public:
    Outputs();
    // Removes whatever was not committed: the temporary files, then the
    // folders this run made, if they are empty.
    ~Outputs();
    Outputs(const Outputs &) = delete;
    Outputs &operator=(const Outputs &) = delete;

    // Makes `dir` and any missing parents.
    void makeFolder(const std::string &dir);
    // Writes a PNG that becomes `path` at commit(); makes its folder.
    void stagePng(const std::string &path, const uint32_t *words, uint32_t width, uint32_t height,
                  bool alpha);
    // Renames every staged file to its final name.
    void commit();

private:
    struct Staged {
        std::string temp, path;
    };
    std::vector<Staged> staged_;
    std::vector<std::string> madeFolders_;
    bool committed_ = false;
};

}  // namespace qtp::render

#endif
