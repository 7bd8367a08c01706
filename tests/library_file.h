// Reads a built library's file without loading it: of a PE DLL its machine,
// export and import directories, TLS directory and version resource; of an
// ELF shared object its class, machine, dynamic symbols, needed libraries and
// ARM build attributes. Used to check that the module exports exactly its own
// names, needs nothing beyond what a VM's machine has, says which version it
// is, and (on ARM) was built for the CPU it claims.
#ifndef QTP_TESTS_LIBRARY_FILE_H
#define QTP_TESTS_LIBRARY_FILE_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qtp {

struct PeExport {
    uint32_t ordinal;
    std::string name;
    bool operator==(const PeExport &o) const { return ordinal == o.ordinal && name == o.name; }
};

struct PeImage {
    uint16_t machine = 0;  // 0x14c for i386
    bool pe32 = false;  // optional-header magic 0x10b
    std::string exportName;  // the export directory's DLL name
    std::vector<PeExport> exports;  // by ordinal, named exports only
    std::vector<std::string> imports;  // DLL names
    // Every imported function as "DLL!name" (or "DLL!#ordinal"), in the
    // import directory's order.
    std::vector<std::string> importedFunctions;
    bool hasTlsDirectory = false;  // thread-local data or TLS callbacks
    // The version resource, if there is one: the fixed part's file and
    // product versions (major, minor, patch, build) and the first string
    // table's entries.
    bool hasVersion = false;
    uint16_t fileVersion[4] = {}, productVersion[4] = {};
    std::map<std::string, std::string> versionStrings;
};

// What an ELF shared object says about itself.
struct ElfImage {
    int bits = 0;  // 32 or 64
    uint16_t machine = 0;  // 3 i386, 40 ARM, 62 x86-64
    std::vector<std::string> exports;  // as readElfExports
    bool dynamic = false;  // has a dynamic section
    std::vector<std::string> needed;  // DT_NEEDED, in order
    // The file-scope build attributes of an ARM object (.ARM.attributes,
    // vendor "aeabi"): numeric tags and string tags; empty elsewhere.
    std::map<unsigned, uint64_t> armNumbers;
    std::map<unsigned, std::string> armStrings;
};

// Throw std::runtime_error naming the file on anything unreadable.
PeImage readPe(const std::string &path);
// Defined, globally bound function and object symbols, sorted by name.
std::vector<std::string> readElfExports(const std::string &path);
// 32- or 64-bit, little-endian.
ElfImage readElf(const std::string &path);

}  // namespace qtp

#endif
