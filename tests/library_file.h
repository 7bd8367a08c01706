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
    uint16_t machine = 0;  // 0x14c for i386, 0x8664 for x64
    bool pe32 = false;  // optional-header magic 0x10b (PE32+, 0x20b, is false)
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
    // The functions of the COFF symbol table (a linker keeps it unless told
    // to strip), local ones included, their names as the compiler wrote them.
    std::vector<std::string> functions;
};

// What an ELF shared object says about itself.
struct ElfImage {
    int bits = 0;  // 32 or 64
    uint16_t machine = 0;  // 3 i386, 40 ARM, 62 x86-64, 183 AArch64
    std::vector<std::string> exports;  // as readElfExports
    bool dynamic = false;  // has a dynamic section
    std::vector<std::string> needed;  // DT_NEEDED, in order
    // The file-scope build attributes of an ARM object (.ARM.attributes,
    // vendor "aeabi"): numeric tags and string tags; empty elsewhere.
    std::map<unsigned, uint64_t> armNumbers;
    std::map<unsigned, std::string> armStrings;
    // The defined functions of the symbol table (.symtab, which stripping
    // removes), local ones included, their names as the compiler wrote them.
    std::vector<std::string> functions;
};

// Throw std::runtime_error naming the file on anything unreadable.
PeImage readPe(const std::string &path);
// Defined, globally bound function and object symbols, sorted by name.
std::vector<std::string> readElfExports(const std::string &path);
// 32- or 64-bit, little-endian.
ElfImage readElf(const std::string &path);

// The code a library holds, told by the names of its functions: the
// functions of its own symbol table (a PE's or an ELF file's, whichever it
// is), each demangled as a C++ name reads ("ns::f(int)"), sorted. Throws
// when the file has no symbol table, so that an absent name is never a
// stripped file's.
std::vector<std::string> readFunctionNames(const std::string &path);
// Whether a demangled name is the function `name` of any namespace or
// class, any overload.
bool namesFunction(const std::string &demangled, const std::string &name);
// A compiler's symbol as a C++ name reads; the symbol itself when it is not
// a C++ name.
std::string demangled(const std::string &symbol);

}  // namespace qtp

#endif
