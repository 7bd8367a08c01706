// Reads what a built library exports straight from its file: the dynamic
// symbol table of an ELF shared object, or the export and import directories
// of a PE DLL. Used to check that the module exports exactly its own names.
#ifndef QTP_HOST_EXPORTS_H
#define QTP_HOST_EXPORTS_H

#include <cstdint>
#include <string>
#include <vector>

namespace qtp {

struct PeExport {
    uint32_t ordinal;
    std::string name;
    bool operator==(const PeExport &o) const { return ordinal == o.ordinal && name == o.name; }
};

struct PeImage {
    uint16_t machine = 0;            // 0x14c for i386
    bool pe32 = false;               // optional-header magic 0x10b
    std::string exportName;          // the export directory's DLL name
    std::vector<PeExport> exports;   // by ordinal, named exports only
    std::vector<std::string> imports;  // DLL names
};

// Throw std::runtime_error naming the file on anything unreadable.
PeImage readPe(const std::string &path);
// Defined, globally bound function and object symbols, sorted by name.
std::vector<std::string> readElfExports(const std::string &path);

}  // namespace qtp

#endif
