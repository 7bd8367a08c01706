// What a path's text says: its folder, its last component, its extension.
#ifndef QTP_RENDER_PATHS_H
#define QTP_RENDER_PATHS_H

#include <string>

namespace qtp::render {

// The folder a path is in: "." for a bare name, "/" for a name at the root.
std::string folderOf(const std::string &path);
// The last path component.
std::string baseOf(const std::string &path);
// The last component's extension in lower case, dot included (".png"), or
// "" when it has none.
std::string extensionOf(const std::string &path);

}  // namespace qtp::render

#endif
