/*
 * Takes PE and ELF binaries apart from their raw bytes, without loading them, and matches function
 * names against their symbol tables. readPe and readElf each read the whole file into memory,
 * check its signature, then follow the offsets in its headers through a Reader, which throws on a
 * read past the end. What they find goes into a PeImage or an ElfImage that keeps no tie to the
 * bytes. readFunctionNames chooses between the two by the first two bytes and returns sorted,
 * demangled names, the form that namesFunction expects. Malformed input ends in a
 * std::runtime_error that names the path.
 */
#include "library_file.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qtp {

namespace {

std::vector<uint8_t> readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    // The empty braces are the end-of-stream iterator. An empty file gives an empty vector, so the
    // caller's first read through Reader throws.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Bounds-checked little-endian reads over the file image.
struct Reader {
    // Both members are references: the bytes and the path must outlive the Reader, as the locals
    // and parameters of readPe and readElf do.
    const std::vector<uint8_t> &b;
    const std::string &path;
    template <typename T>
    T at(uint64_t off) const {
        // Testing off first keeps the subtraction from wrapping, where off + sizeof(T) could wrap
        // for a huge offset taken from the file. With 10 bytes, a 4-byte read at 8 finds 2 left
        // and throws.
        if (off > b.size() || b.size() - off < sizeof(T)) throw std::runtime_error(path + ": truncated");
        T v;
        // Copied, not cast, since a field may lie at an offset that is not aligned for T.
        std::memcpy(&v, b.data() + off, sizeof v);
        return v;
    }
    std::string cstr(uint64_t off) const {
        std::string s;
        // A string with no terminator runs on until at() throws at the end of the file, so the
        // loop ends on any input.
        for (;; ++off) {
            char c = static_cast<char>(at<uint8_t>(off));
            if (!c) return s;
            s += c;
        }
    }
};

// A UTF-16 string at off, as bytes (the version strings are ASCII);
// advances off past its terminator.
std::string utf16(const Reader &r, uint64_t &off) {
    std::string s;
    for (;; off += 2) {
        const uint16_t c = r.at<uint16_t>(off);
        if (!c) {
            off += 2;
            return s;
        }
        // One '?' stands for each 16-bit unit outside ASCII, so a surrogate pair gives two.
        s += c < 0x80 ? char(c) : '?';
    }
}

// Rounds up to a multiple of 4: 5 becomes 8, 8 stays 8. It rounds the offset in the file, so the
// version blocks must themselves start on a multiple of 4 there.
uint64_t align4(uint64_t off) { return (off + 3) & ~uint64_t(3); }

// VS_VERSIONINFO at off: its fixed part, then StringFileInfo's first table.
// Each block is {length, value length, type, key, padding, value, children}.
void readVersionInfo(const Reader &r, uint64_t off, PeImage &img) {
    // A block's length counts from its own start, its three 16-bit header fields included; the key
    // begins 6 bytes in.
    const uint64_t end = off + r.at<uint16_t>(off);
    const uint16_t fixedSize = r.at<uint16_t>(off + 2);
    uint64_t p = off + 6;
    if (utf16(r, p) != "VS_VERSION_INFO") throw std::runtime_error(r.path + ": bad version resource");
    p = align4(p);
    // The fixed part is taken only if it is long enough for the fields read below and opens with
    // its signature; otherwise hasVersion is not set here and the strings are still read.
    if (fixedSize >= 52 && r.at<uint32_t>(p) == 0xFEEF04BDu) {
        img.hasVersion = true;
        // Each 32-bit word packs two version numbers, the high half first: 0x00010002 and
        // 0x00030004 give 1, 2, 3, 4.
        const uint32_t fileMs = r.at<uint32_t>(p + 8), fileLs = r.at<uint32_t>(p + 12);
        const uint32_t prodMs = r.at<uint32_t>(p + 16), prodLs = r.at<uint32_t>(p + 20);
        const uint16_t f[4] = {uint16_t(fileMs >> 16), uint16_t(fileMs), uint16_t(fileLs >> 16), uint16_t(fileLs)};
        const uint16_t v[4] = {uint16_t(prodMs >> 16), uint16_t(prodMs), uint16_t(prodLs >> 16), uint16_t(prodLs)};
        std::copy(f, f + 4, img.fileVersion);
        std::copy(v, v + 4, img.productVersion);
    }
    for (p = align4(p + fixedSize); p < end;) {
        const uint64_t childEnd = p + r.at<uint16_t>(p);
        // A child of length 0 would leave p where it is and loop for ever.
        if (childEnd <= p) break;
        uint64_t q = p + 6;
        if (utf16(r, q) == "StringFileInfo") {
            q = align4(q);  // the first string table
            const uint64_t tableEnd = q + r.at<uint16_t>(q);
            uint64_t s = q + 6;
            // Called only to move s past the table's key; the text is dropped.
            utf16(r, s);
            for (s = align4(s); s < tableEnd;) {
                // The next string is found from this one's stated length, not from where its value
                // ended, so padding or extra bytes after the value do no harm.
                const uint64_t next = align4(s + r.at<uint16_t>(s));
                if (next <= s) break;
                uint64_t k = s + 6;
                const std::string key = utf16(r, k);
                k = align4(k);
                // With a value length of 0 there is no value to read, and reading one would run
                // into the next block. The key is still recorded, with an empty string; a repeated
                // key keeps its last value.
                img.versionStrings[key] = r.at<uint16_t>(s + 2) ? utf16(r, k) : std::string();
                s = next;
            }
        }
        p = align4(childEnd);
    }
}

}  // namespace

PeImage readPe(const std::string &path) {
    const std::vector<uint8_t> bytes = readFile(path);
    Reader r{bytes, path};
    if (r.at<uint16_t>(0) != 0x5A4D) throw std::runtime_error(path + ": no MZ header");
    // The word at 0x3C holds the offset of the PE signature. The COFF header follows it after 4
    // bytes and the optional header after 24.
    const uint32_t pe = r.at<uint32_t>(0x3C);
    if (r.at<uint32_t>(pe) != 0x00004550) throw std::runtime_error(path + ": no PE signature");
    PeImage img;
    img.machine = r.at<uint16_t>(pe + 4);
    const uint16_t sections = r.at<uint16_t>(pe + 6);
    const uint16_t optSize = r.at<uint16_t>(pe + 20);
    const uint64_t opt = pe + 24;
    const uint16_t magic = r.at<uint16_t>(opt);
    if (magic != 0x10b && magic != 0x20b) throw std::runtime_error(path + ": neither PE32 nor PE32+");
    img.pe32 = magic == 0x10b;
    // PE32+ widens five fields before the directories by 4 bytes each and drops one 4-byte field,
    // hence 96 + 20 - 4 = 112. Each directory is 8 bytes, an address and a size.
    const uint64_t dirs = opt + (img.pe32 ? 96 : 112);
    const uint64_t secTable = opt + optSize;

    // Turns an address relative to the loaded image into a file offset through the section that
    // covers it. With a section at address 0x1000 and raw data at 0x400, 0x1010 becomes 0x410. The
    // larger of the two sizes bounds the section, as either may exceed the other.
    auto fileOffset = [&](uint32_t rva) -> uint64_t {
        for (uint16_t s = 0; s < sections; ++s) {
            const uint64_t h = secTable + 40ull * s;
            const uint32_t va = r.at<uint32_t>(h + 12), rawSize = r.at<uint32_t>(h + 16), raw = r.at<uint32_t>(h + 20),
                           vsize = r.at<uint32_t>(h + 8);
            if (rva >= va && rva < va + std::max(vsize, rawSize)) return raw + (rva - va);
        }
        throw std::runtime_error(path + ": address outside every section");
    };

    const uint32_t exportRva = r.at<uint32_t>(dirs);
    if (exportRva) {
        const uint64_t e = fileOffset(exportRva);
        img.exportName = r.cstr(fileOffset(r.at<uint32_t>(e + 12)));
        const uint32_t base = r.at<uint32_t>(e + 16);
        // This counts names, not functions, so a function exported by ordinal alone is not listed.
        const uint32_t names = r.at<uint32_t>(e + 24);
        const uint64_t nameTable = fileOffset(r.at<uint32_t>(e + 32));
        const uint64_t ordTable = fileOffset(r.at<uint32_t>(e + 36));
        for (uint32_t i = 0; i < names; ++i) {
            std::string name = r.cstr(fileOffset(r.at<uint32_t>(nameTable + 4ull * i)));
            // The ordinal table holds indexes from 0, to which the base is added: base 1 and entry
            // 0 give ordinal 1.
            img.exports.push_back({base + r.at<uint16_t>(ordTable + 2ull * i), name});
        }
        std::sort(img.exports.begin(), img.exports.end(),
                  [](const PeExport &a, const PeExport &b) { return a.ordinal < b.ordinal; });
    }

    img.hasTlsDirectory = r.at<uint32_t>(dirs + 9 * 8) != 0;

    const uint32_t resourceRva = r.at<uint32_t>(dirs + 2 * 8);
    if (resourceRva) {
        // Type 16 (RT_VERSION), then its first name and first language.
        const uint64_t root = fileOffset(resourceRva);
        // Returns the second word of the first entry that matches wantId, or of the very first
        // entry if wantId is negative; 0 means none. A high bit in an entry's first word marks a
        // name instead of a number, so such entries never match an id.
        auto entry = [&](uint64_t dir, int wantId) -> uint32_t {
            const uint16_t named = r.at<uint16_t>(dir + 12), ids = r.at<uint16_t>(dir + 14);
            for (uint32_t i = 0; i < uint32_t(named) + ids; ++i) {
                const uint64_t e = dir + 16 + 8ull * i;
                if (wantId < 0 || ((r.at<uint32_t>(e) & 0x80000000u) == 0 && r.at<uint32_t>(e) == uint32_t(wantId)))
                    return r.at<uint32_t>(e + 4);
            }
            return 0;
        };
        uint32_t e = entry(root, 16);
        // The high bit of a result marks a subdirectory, whose offset counts from root, not from
        // the current directory. A 0 from any level fails this test and the ones below, so a file
        // without a version resource is passed over.
        if (e & 0x80000000u) e = entry(root + (e & 0x7FFFFFFFu), -1);
        if (e & 0x80000000u) e = entry(root + (e & 0x7FFFFFFFu), -1);
        if (e && !(e & 0x80000000u)) {
            // The leaf is a data entry; its first word is an image address again, unlike the
            // offsets above, and so goes through fileOffset.
            const uint64_t data = fileOffset(r.at<uint32_t>(root + e));
            readVersionInfo(r, data, img);
        }
    }

    const uint32_t importRva = r.at<uint32_t>(dirs + 8);
    if (importRva) {
        for (uint64_t d = fileOffset(importRva);; d += 20) {
            // A descriptor without a name address ends the list.
            const uint32_t nameRva = r.at<uint32_t>(d + 12);
            if (!nameRva) break;
            const std::string dll = r.cstr(fileOffset(nameRva));
            img.imports.push_back(dll);
            // The lookup table, or the address table where a linker left none.
            const uint32_t lookup = r.at<uint32_t>(d) ? r.at<uint32_t>(d) : r.at<uint32_t>(d + 16);
            const unsigned entry = img.pe32 ? 4 : 8;
            for (uint64_t t = fileOffset(lookup);; t += entry) {
                const uint64_t v = img.pe32 ? r.at<uint32_t>(t) : r.at<uint64_t>(t);
                if (!v) break;
                // The top bit of an entry marks an import by ordinal: 0x80000005 in a PE32 file is
                // recorded as the DLL's name and "!#5". Otherwise the entry is the address of a
                // 2-byte hint followed by the name, hence the + 2.
                const uint64_t byOrdinal = img.pe32 ? 0x80000000ull : 0x8000000000000000ull;
                if (v & byOrdinal)
                    img.importedFunctions.push_back(dll + "!#" + std::to_string(v & 0xFFFF));
                else
                    img.importedFunctions.push_back(dll + "!" + r.cstr(fileOffset(uint32_t(v)) + 2));
            }
        }
    }
    // The COFF symbol table: 18-byte records, then the string table that
    // long names point into. Functions are of type 0x20, defined in a
    // section (a number above 0); auxiliary records follow some.
    const uint32_t symbols = r.at<uint32_t>(pe + 12), symbolCount = r.at<uint32_t>(pe + 16);
    if (symbols) {
        const uint64_t strings = symbols + 18ull * symbolCount;
        // Byte 17 counts the auxiliary records after this one, which must be stepped over since
        // they have another layout: record 5 with one of them leads to record 7.
        for (uint32_t i = 0; i < symbolCount; i += 1 + r.at<uint8_t>(symbols + 18ull * i + 17)) {
            const uint64_t s = symbols + 18ull * i;
            if (r.at<uint16_t>(s + 14) != 0x20 || int16_t(r.at<uint16_t>(s + 12)) <= 0) continue;
            std::string name;
            // Four zero bytes mean a long name, whose offset into the string table is in the next
            // four. A short name sits in the record itself and has no terminator when it fills all
            // 8 bytes.
            if (r.at<uint32_t>(s) == 0) {
                name = r.cstr(strings + r.at<uint32_t>(s + 4));
            } else {
                for (int c = 0; c < 8 && r.at<uint8_t>(s + c); ++c) name += char(r.at<uint8_t>(s + c));
            }
            img.functions.push_back(name);
        }
    }
    return img;
}

namespace {

// Reads one unsigned LEB128 number at off, advancing it.
uint64_t uleb(const Reader &r, uint64_t &off) {
    uint64_t v = 0;
    for (unsigned shift = 0;; shift += 7) {
        const uint8_t b = r.at<uint8_t>(off++);
        // Seven bits a byte, the lowest first: 0x81 0x01 gives 1 + 128 = 129. Bits from 64 up are
        // dropped, as shifting that far is undefined, but their bytes are still consumed.
        if (shift < 64) v |= uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80)) return v;
    }
}

// The "aeabi" file-scope attributes from an .ARM.attributes section's bytes
// [off, end). Tags 4, 5 and 67, and odd tags from 32 up, carry strings;
// Tag_compatibility (32) a number and a string; the rest numbers.
void armAttributes(const Reader &r, uint64_t off, uint64_t end, ElfImage &img) {
    if (r.at<uint8_t>(off) != 'A') throw std::runtime_error(r.path + ": unknown attribute format");
    for (uint64_t sub = off + 1; sub < end;) {
        const uint32_t len = r.at<uint32_t>(sub);
        // The length includes its own 4 bytes. Anything less would stall the loop or step
        // backwards into the field.
        if (len < 4 || len > end - sub) throw std::runtime_error(r.path + ": bad attribute subsection");
        const std::string vendor = r.cstr(sub + 4);
        if (vendor == "aeabi") {
            for (uint64_t p = sub + 4 + vendor.size() + 1; p < sub + len;) {
                uint64_t q = p;
                const uint64_t tag = uleb(r, q);
                const uint32_t size = r.at<uint32_t>(q);
                // The size counts from the tag at p, so 5 is the least: one byte of tag and four
                // of size.
                if (size < 5 || size > sub + len - p) throw std::runtime_error(r.path + ": bad attribute block");
                if (tag == 1) {  // Tag_File
                    for (q += 4; q < p + size;) {
                        const unsigned t = unsigned(uleb(r, q));
                        // Attributes carry no length, so the tag alone tells how to step over a
                        // value. A wrong choice here would misread every attribute after it in the
                        // block.
                        if (t == 4 || t == 5 || t == 67 || (t >= 32 && t % 2 == 1)) {
                            img.armStrings[t] = r.cstr(q);
                            q += img.armStrings[t].size() + 1;
                        } else if (t == 32) {
                            img.armNumbers[t] = uleb(r, q);
                            img.armStrings[t] = r.cstr(q);
                            q += img.armStrings[t].size() + 1;
                        } else {
                            img.armNumbers[t] = uleb(r, q);
                        }
                    }
                }
                p += size;
            }
        }
        sub += len;
    }
}

}  // namespace

ElfImage readElf(const std::string &path) {
    const std::vector<uint8_t> bytes = readFile(path);
    Reader r{bytes, path};
    if (r.at<uint32_t>(0) != 0x464C457F) throw std::runtime_error(path + ": not ELF");
    // Checked before any wider field is used, because Reader has no big-endian reads.
    if (r.at<uint8_t>(5) != 1) throw std::runtime_error(path + ": not little-endian");
    ElfImage img;
    const bool wide = r.at<uint8_t>(4) == 2;
    if (!wide && r.at<uint8_t>(4) != 1) throw std::runtime_error(path + ": unknown ELF class");
    img.bits = wide ? 64 : 32;
    img.machine = r.at<uint16_t>(18);
    // Field readers for either class: a word that is 4 or 8 bytes wide.
    auto addr = [&](uint64_t off) -> uint64_t { return wide ? r.at<uint64_t>(off) : r.at<uint32_t>(off); };
    const uint64_t shoff = addr(wide ? 0x28 : 0x20);
    const uint16_t shentsize = r.at<uint16_t>(wide ? 0x3A : 0x2E), shnum = r.at<uint16_t>(wide ? 0x3C : 0x30);
    struct Section {
        uint32_t type, link;
        uint64_t off, size, entsize;
    };
    // All headers are gathered before any section is read, since a link may point to a later
    // section.
    std::vector<Section> sections;
    for (uint16_t s = 0; s < shnum; ++s) {
        const uint64_t h = shoff + uint64_t(shentsize) * s;
        sections.push_back({r.at<uint32_t>(h + 4), r.at<uint32_t>(h + (wide ? 0x28 : 0x18)),
                            addr(h + (wide ? 0x18 : 0x10)), addr(h + (wide ? 0x20 : 0x14)),
                            addr(h + (wide ? 0x38 : 0x24))});
    }
    auto linked = [&](const Section &s) -> const Section & {
        if (s.link >= sections.size()) throw std::runtime_error(path + ": bad section link");
        return sections[s.link];
    };
    for (const Section &sec : sections) {
        if (sec.type == 11) {  // SHT_DYNSYM
            const uint64_t strOff = linked(sec).off;
            // Entry 0 is the reserved null symbol, so the walk starts at the second: 72 bytes of
            // 24-byte entries give offsets 24 and 48. An entry size of 0 would never advance and
            // skips the table.
            for (uint64_t e = sec.entsize; sec.entsize && e + sec.entsize <= sec.size; e += sec.entsize) {
                const uint64_t sym = sec.off + e;
                // The two classes order a symbol's fields differently, so the offsets differ by
                // more than the width of an address.
                const uint8_t info = r.at<uint8_t>(sym + (wide ? 4 : 12));
                const uint16_t shndx = r.at<uint16_t>(sym + (wide ? 6 : 14));
                const int bind = info >> 4, type = info & 0xF;
                if (shndx == 0 || (bind != 1 && bind != 2)) continue;  // undefined, or local
                if (type != 1 && type != 2) continue;  // object or function
                img.exports.push_back(r.cstr(strOff + r.at<uint32_t>(sym)));
            }
        } else if (sec.type == 6) {  // SHT_DYNAMIC
            img.dynamic = true;
            const uint64_t strOff = linked(sec).off, entry = wide ? 16 : 8;
            for (uint64_t e = 0; e + entry <= sec.size; e += entry) {
                const uint64_t tag = addr(sec.off + e);
                if (tag == 0) break;
                if (tag == 1) img.needed.push_back(r.cstr(strOff + addr(sec.off + e + entry / 2)));  // DT_NEEDED
            }
        } else if (sec.type == 2) {  // SHT_SYMTAB
            const uint64_t strOff = linked(sec).off;
            for (uint64_t e = sec.entsize; sec.entsize && e + sec.entsize <= sec.size; e += sec.entsize) {
                const uint64_t sym = sec.off + e;
                const uint8_t info = r.at<uint8_t>(sym + (wide ? 4 : 12));
                const uint16_t shndx = r.at<uint16_t>(sym + (wide ? 6 : 14));
                // Unlike the exports above, local functions are kept too, so those in anonymous
                // namespaces can be found by name.
                if (shndx != 0 && (info & 0xF) == 2) img.functions.push_back(r.cstr(strOff + r.at<uint32_t>(sym)));
            }
        } else if (sec.type == 0x70000003 && img.machine == 40) {  // SHT_ARM_ATTRIBUTES
            armAttributes(r, sec.off, sec.off + sec.size, img);
        }
    }
    std::sort(img.exports.begin(), img.exports.end());
    return img;
}

std::vector<std::string> readElfExports(const std::string &path) { return readElf(path).exports; }

std::string demangled(const std::string &symbol) {
    int status = 0;
    char *text = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
    // A name that is not a mangled C++ one, such as a plain C function's, comes back unchanged.
    if (status != 0 || !text) return symbol;
    std::string name(text);
    std::free(text);
    return name;
}

std::vector<std::string> readFunctionNames(const std::string &path) {
    std::vector<std::string> symbols;
    bool i386Pe = false;
    {
        std::ifstream in(path, std::ios::binary);
        // Zeroed so that a missing or very short file matches neither letter and goes to readElf,
        // which throws.
        char magic[2] = {};
        in.read(magic, 2);
        if (magic[0] == 'M' && magic[1] == 'Z') {
            const PeImage pe = readPe(path);
            symbols = pe.functions;
            i386Pe = pe.machine == 0x14c;
        } else {
            symbols = readElf(path).functions;
        }
    }
    if (symbols.empty()) throw std::runtime_error(path + ": no symbol table");
    std::vector<std::string> names;
    // Taken by copy because the underscore is erased in place. That must come before demangling:
    // "__Z3foov" has to become "_Z3foov" to be read as foo().
    for (std::string s : symbols) {
        // A 32-bit Windows compiler puts an underscore before every C name.
        if (i386Pe && !s.empty() && s[0] == '_') s.erase(0, 1);
        names.push_back(demangled(s));
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool namesFunction(const std::string &demangled, const std::string &name) {
    std::string text = demangled;
    const std::string anonymous = "(anonymous namespace)";
    // The parenthesis in this phrase would otherwise end the qualified name too early.
    // "qtp::(anonymous namespace)::align4(unsigned long)" is cut to "qtp::anonymous::align4".
    for (size_t at; (at = text.find(anonymous)) != std::string::npos;) text.replace(at, anonymous.size(), "anonymous");
    const std::string qualified = text.substr(0, text.find('('));
    if (qualified.size() < name.size() || qualified.compare(qualified.size() - name.size(), name.size(), name) != 0)
        return false;
    const size_t before = qualified.size() - name.size();
    // The match must be the whole name or follow "::", so "align4" matches that example and "gn4"
    // does not. Testing for 2 characters first keeps before - 2 from wrapping.
    return before == 0 || (before >= 2 && qualified.compare(before - 2, 2, "::") == 0);
}

}  // namespace qtp
