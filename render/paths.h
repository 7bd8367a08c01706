// What a path's text says (its folder, its last component, its extension)
// and what kind of thing is at it.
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

// What is at the path, links followed, for messages: "a file", "a folder",
// "a device", "a FIFO", "a socket", or "" when nothing is there.
std::string kindAt(const std::string &path);
// Something other than a file or a folder: a device, a FIFO, a socket.
bool isSpecialFile(const std::string &path);

}  // namespace qtp::render

#endif
