/*
 * Loads a whole library file into memory and walks its headers to list what it exports, plus the
 * DLL names a PE file imports. Both entry points wrap the bytes in a Reader, and header, table and
 * string reads go through it, so a damaged offset ends in an exception instead of a read past the
 * buffer. PE tables are addressed by virtual address and must be translated through the section
 * table first; ELF section headers give file offsets directly.
 */
#include "exports.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qtp {

namespace {

std::vector<uint8_t> readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    // Stream-buffer iterators copy raw bytes, whereas istream_iterator would skip whitespace
    // values. An empty file gives an empty vector, which the first read then rejects as truncated.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Bounds-checked little-endian reads over the file image.
struct Reader {
    // Held by reference, like path, so both must outlive the Reader.
    const std::vector<uint8_t> &b;
    const std::string &path;
    template <typename T> T at(uint64_t off) const {
        // Subtracting after the first test cannot wrap, while off + sizeof(T) could for a huge
        // offset. With 10 bytes, a four-byte read at 8 fails because 2 < 4.
        if (off > b.size() || b.size() - off < sizeof(T)) throw std::runtime_error(path + ": truncated");
        T v;
        std::memcpy(&v, b.data() + off, sizeof v);
        return v;
    }
    std::string cstr(uint64_t off) const {
        std::string s;
        for (;; ++off) {
            char c = static_cast<char>(at<uint8_t>(off));
            if (!c) return s;
            s += c;
        }
    }
};

}  // namespace

PeImage readPe(const std::string &path) {
    const std::vector<uint8_t> bytes = readFile(path);
    Reader r{bytes, path};
    if (r.at<uint16_t>(0) != 0x5A4D) throw std::runtime_error(path + ": no MZ header");
    const uint32_t pe = r.at<uint32_t>(0x3C);
    if (r.at<uint32_t>(pe) != 0x00004550) throw std::runtime_error(path + ": no PE signature");
    PeImage img;
    img.machine = r.at<uint16_t>(pe + 4);
    const uint16_t sections = r.at<uint16_t>(pe + 6);
    const uint16_t optSize = r.at<uint16_t>(pe + 20);
    const uint64_t opt = pe + 24;
    const uint16_t magic = r.at<uint16_t>(opt);
    img.pe32 = magic == 0x10b;
    const uint64_t dirs = opt + (img.pe32 ? 96 : 112);
    const uint64_t secTable = opt + optSize;

    // Maps a virtual address to a file position through the section holding it: va 0x1000 with raw
    // 0x400 turns 0x1010 into 0x410.
    auto fileOffset = [&](uint32_t rva) -> uint64_t {
        for (uint16_t s = 0; s < sections; ++s) {
            const uint64_t h = secTable + 40ull * s;
            const uint32_t va = r.at<uint32_t>(h + 12), rawSize = r.at<uint32_t>(h + 16),
                           raw = r.at<uint32_t>(h + 20), vsize = r.at<uint32_t>(h + 8);
            if (rva >= va && rva < va + std::max(vsize, rawSize)) return raw + (rva - va);
        }
        throw std::runtime_error(path + ": address outside every section");
    };

    const uint32_t exportRva = r.at<uint32_t>(dirs);
    if (exportRva) {
        const uint64_t e = fileOffset(exportRva);
        img.exportName = r.cstr(fileOffset(r.at<uint32_t>(e + 12)));
        const uint32_t base = r.at<uint32_t>(e + 16);
        const uint32_t names = r.at<uint32_t>(e + 24);
        const uint64_t nameTable = fileOffset(r.at<uint32_t>(e + 32));
        const uint64_t ordTable = fileOffset(r.at<uint32_t>(e + 36));
        for (uint32_t i = 0; i < names; ++i) {
            std::string name = r.cstr(fileOffset(r.at<uint32_t>(nameTable + 4ull * i)));
            // The ordinal table holds indexes without the base: base 1 and entry 2 give ordinal 3.
            img.exports.push_back({base + r.at<uint16_t>(ordTable + 2ull * i), name});
        }
        std::sort(img.exports.begin(), img.exports.end(),
                  [](const PeExport &a, const PeExport &b) { return a.ordinal < b.ordinal; });
    }

    const uint32_t importRva = r.at<uint32_t>(dirs + 8);
    if (importRva) {
        // Descriptors are 20 bytes each and the list carries no count; one with a zero name
        // address ends it.
        for (uint64_t d = fileOffset(importRva);; d += 20) {
            const uint32_t nameRva = r.at<uint32_t>(d + 12);
            if (!nameRva) break;
            img.imports.push_back(r.cstr(fileOffset(nameRva)));
        }
    }
    return img;
}

std::vector<std::string> readElfExports(const std::string &path) {
    const std::vector<uint8_t> bytes = readFile(path);
    Reader r{bytes, path};
    if (r.at<uint32_t>(0) != 0x464C457F) throw std::runtime_error(path + ": not ELF");
    if (r.at<uint8_t>(4) != 2) throw std::runtime_error(path + ": not a 64-bit ELF file");
    const uint64_t shoff = r.at<uint64_t>(0x28);
    const uint16_t shentsize = r.at<uint16_t>(0x3A), shnum = r.at<uint16_t>(0x3C);
    std::vector<std::string> names;
    for (uint16_t s = 0; s < shnum; ++s) {
        const uint64_t h = shoff + uint64_t(shentsize) * s;
        if (r.at<uint32_t>(h + 4) != 11) continue;  // SHT_DYNSYM
        const uint64_t off = r.at<uint64_t>(h + 0x18), size = r.at<uint64_t>(h + 0x20);
        const uint32_t link = r.at<uint32_t>(h + 0x28);
        const uint64_t entsize = r.at<uint64_t>(h + 0x38);
        const uint64_t strOff = r.at<uint64_t>(shoff + uint64_t(shentsize) * link + 0x18);
        // Starts at the second entry because entry 0 of a symbol table is reserved. The entsize
        // test keeps a zero size from looping forever.
        for (uint64_t e = entsize; entsize && e + entsize <= size; e += entsize) {
            const uint64_t sym = off + e;
            const uint8_t info = r.at<uint8_t>(sym + 4);
            const uint16_t shndx = r.at<uint16_t>(sym + 6);
            // Binding sits in the high four bits: 0x12 is binding 1 (global) and type 2
            // (function).
            const int bind = info >> 4, type = info & 0xF;
            if (shndx == 0 || (bind != 1 && bind != 2)) continue;  // undefined, or local
            if (type != 1 && type != 2) continue;                   // object or function
            names.push_back(r.cstr(strOff + r.at<uint32_t>(sym)));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace qtp
