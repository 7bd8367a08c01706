/*
 * Compares the unpacked folder of a release archive with the table of targets and the project's
 * sources, and answers each difference as a sentence in a list that is empty when all agree.
 * readTargets and readProject load what is expected and must run first; the checks get their
 * results as arguments and share no other state. folderFaults leads: it runs libraryFaults on the
 * library, compares the copied texts, then hands readmeFaults the README.txt together with what
 * libraryNeeds reads from that same library. The two loaders throw on bad input, while the checks
 * turn a missing or unreadable file of the archive into a fault.
 */
#include "archive_check.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>

#include "library_file.h"

namespace qtp::archives {

namespace {

// Binary mode keeps the line ends as they are in the file, because folderFaults compares whole
// texts byte for byte. A file that does not open throws, so an expected text is never taken as
// empty by mistake.
std::string readText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Asked before readText where a missing file should become one more fault instead of an exception
// that ends the check.
bool readable(const std::string &path) { return std::ifstream(path, std::ios::binary).good(); }

std::string trim(const std::string &s) {
    // Line feeds are not in the set: the callers pass single lines, or text in which words() has
    // already made them spaces. For "  a b " a is 2 and b is 4, so the three characters "a b"
    // remain.
    const size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Runs of white space as one space: a text as its words, however wrapped.
std::string words(const std::string &s) {
    std::string out;
    for (char c : s) {
        // The cast matters: a negative char, such as a byte of a UTF-8 sequence, is outside what
        // isspace accepts. The same holds for tolower in lower().
        if (std::isspace(static_cast<unsigned char>(c))) {
            // White space at the start adds nothing, and a run adds one space, so at most one is
            // left at the end for trim to remove.
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    return trim(out);
}

// The size test comes first because size() - 4 would wrap round for a shorter name. The comparison
// respects case, so a caller that must accept ".DLL" lowers the name beforehand.
bool isDll(const std::string &name) { return name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0; }

std::string lower(std::string s) {
    for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// What a VM's machine is sure to have: the C library (and its math
// library) on Linux, KERNEL32.dll and the C runtime every Windows ships.
bool allowedDependency(const std::string &name, bool dll) {
    // Windows finds DLLs without regard to case, and an import table may spell them either way.
    // Linux file names are matched exactly.
    if (dll) return lower(name) == "kernel32.dll" || lower(name) == "msvcrt.dll";
    return name == "libc.so.6" || name == "libm.so.6";
}

}  // namespace

// Any line that is neither blank nor starts with '#' must have all its fields, in the order in
// which they are assigned below. One bad line throws and no partial table is returned, so a new
// column needs a change to both the count and the assignments.
std::vector<Target> readTargets(const std::string &path) {
    std::vector<Target> targets;
    std::istringstream in(readText(path));
    for (std::string line; std::getline(in, line);) {
        if (trim(line).empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::istringstream fields(line);
        // Empty fields between two bars are kept, but getline yields nothing after a bar that ends
        // the line: "a|b|" gives two fields, not three.
        for (std::string field; std::getline(fields, field, '|');) f.push_back(trim(field));
        if (f.size() != 11) throw std::runtime_error(path + ": a line without 11 fields: " + line);
        Target t;
        t.preset = f[0], t.library = f[1], t.strip = f[2], t.suffix = f[3], t.archive = f[4];
        // Counted in bytes, so the checks multiply it by 8 to speak of bits.
        t.wordSize = std::stoi(f[5]);
        t.system = f[6], t.family = f[7];
        // Read as hexadecimal, with or without a leading 0x: "3e" becomes 62, the form in which
        // the readers give a file's machine and the faults print it.
        t.machine = uint16_t(std::stoul(f[8], nullptr, 16));
        t.platform = f[9], t.kind = f[10];
        targets.push_back(t);
    }
    return targets;
}

Project readProject(const std::string &sourceDir, const std::string &version, const std::string &license) {
    Project p;
    p.version = version;
    p.license = license;
    p.licenseText = readText(sourceDir + "/LICENSE");
    p.fileIn = readText(sourceDir + "/smalltalk/QuelvarinTestPlugin.st");
    p.failureRules = readText(sourceDir + "/smalltalk/failure-rules.txt");
    // Each primitive method: its pattern is the line just above its pragma.
    const std::string pragma = "<primitive: '";
    // Each search starts one past the last match, so the loop moves on even when the body skips an
    // incomplete method with continue.
    for (size_t at = p.fileIn.find(pragma); at != std::string::npos; at = p.fileIn.find(pragma, at + 1)) {
        const size_t lineStart = p.fileIn.rfind('\n', at), above = p.fileIn.rfind('\n', lineStart - 1);
        const size_t nameEnd = p.fileIn.find('\'', at + pragma.size());
        if (lineStart == std::string::npos || above == std::string::npos || nameEnd == std::string::npos) continue;
        p.methods.push_back({p.fileIn.substr(at + pragma.size(), nameEnd - at - pragma.size()),
                             trim(p.fileIn.substr(above + 1, lineStart - above - 1))});
    }
    return p;
}

std::vector<std::string> libraryNeeds(const std::string &path) {
    // The reader is chosen by the path's ending, so a DLL must be passed under a name that ends in
    // ".dll".
    if (isDll(path)) return readPe(path).imports;
    return readElf(path).needed;
}

std::vector<std::string> libraryFaults(const std::string &library, const Target &target, const Project &project) {
    std::vector<std::string> faults;
    std::vector<std::string> exports, needs;
    // Taken from the target and not from the path, so a copy under any file name is still read as
    // the format its archive calls for.
    const bool dll = isDll(target.library);
    try {
        if (dll) {
            const PeImage img = readPe(library);
            if (img.machine != target.machine)
                faults.push_back("the DLL's machine is " + std::to_string(img.machine) + ", not " +
                                 std::to_string(target.machine));
            // PE32 is the 32-bit format and PE32+ the 64-bit one, so pe32 must be true exactly
            // when the word size is 4.
            if (img.pe32 != (target.wordSize == 4))
                faults.push_back(std::string("the DLL is ") + (img.pe32 ? "PE32" : "PE32+") + " in a " +
                                 std::to_string(target.wordSize * 8) + "-bit archive");
            for (const PeExport &e : img.exports) exports.push_back(e.name);
            needs = img.imports;
        } else {
            const ElfImage img = readElf(library);
            if (img.bits != target.wordSize * 8)
                faults.push_back("the library is ELF" + std::to_string(img.bits) + " in a " +
                                 std::to_string(target.wordSize * 8) + "-bit archive");
            if (img.machine != target.machine)
                faults.push_back("the library's machine is " + std::to_string(img.machine) + ", not " +
                                 std::to_string(target.machine));
            exports = img.exports;
            needs = img.needed;
        }
    } catch (const std::exception &e) {
        // Without a readable file there are no exports or needs to compare. Going on would report
        // every primitive as missing, so this one fault stands for them all.
        return {std::string("the library cannot be read: ") + e.what()};
    }
    std::vector<std::string> wanted{"setInterpreter"};
    for (const Project::Method &m : project.methods) wanted.push_back(m.primitive);
    for (const std::string &name : wanted)
        if (std::find(exports.begin(), exports.end(), name) == exports.end())
            faults.push_back("the library does not export " + name);
    for (const std::string &n : needs)
        if (!allowedDependency(n, dll)) faults.push_back("the library needs " + n + ", which a VM's machine may lack");
    return faults;
}

std::vector<std::string> readmeFaults(const std::string &readme, const Target &target, const std::vector<Target> &all,
                                      const std::vector<std::string> &needs, const Project &project) {
    std::vector<std::string> faults;
    // The searches for sentences use this folded text, so a phrase may wrap anywhere. The line
    // widths, archive names and load lines are looked up in the raw readme.
    const std::string text = words(readme);
    auto says = [&](const std::string &what) { return text.find(words(what)) != std::string::npos; };

    std::istringstream lines(readme);
    int number = 0;
    // The number goes up before the width is tested, so lines count from 1. The width is in bytes:
    // a character that takes two bytes in UTF-8 counts as two columns.
    for (std::string line; std::getline(lines, line);)
        if (++number, line.size() > 80)
            faults.push_back("line " + std::to_string(number) + " is " + std::to_string(line.size()) + " columns wide");

    // The dependencies, as the library has them: every one named, no other.
    const std::string lead = "It needs only ";
    const size_t at = text.find(lead);
    if (text.find("It needs no other library") != std::string::npos) {
        if (!needs.empty()) faults.push_back("it says the library needs no other library, but it needs " + needs[0]);
    } else if (at == std::string::npos) {
        faults.push_back("it does not say what the library needs");
    } else {
        // The sentence ends before ", which". If that is absent, npos - at is more than what
        // remains, and substr takes the rest of the text.
        const std::string sentence = text.substr(at, text.find(", which", at) - at);
        std::set<std::string> named, actual;
        std::istringstream tokens(sentence);
        for (std::string t; tokens >> t;) {
            while (!t.empty() && (t.back() == ',' || t.back() == '.')) t.pop_back();
            if (!t.empty() && t.front() == '(') continue;  // what the library is, in brackets
            // Only words that look like library files count, so "It needs only KERNEL32.dll and
            // msvcrt.dll" gives kernel32.dll and msvcrt.dll. As sets, the two sides may differ in
            // order, case and repeats.
            if (t.find(".so") != std::string::npos || isDll(lower(t))) named.insert(lower(t));
        }
        for (const std::string &n : needs) actual.insert(lower(n));
        if (named != actual) {
            std::string has;
            for (const std::string &n : needs) has += (has.empty() ? "" : ", ") + n;
            faults.push_back("it names other dependencies than the library's (" + has + "): " + sentence);
        }
    }

    // The other word size's archives: this system's and CPU family's first,
    // then every other, and none of this word size.
    const std::string prefix = "QuelvarinTestPlugin-" + project.version + "-";
    std::vector<const Target *> offered;
    // Gathers the mentions in the order of the text, which the test of the first one relies on. A
    // name whose ending is no target's suffix adds nothing.
    for (size_t p = readme.find(prefix); p != std::string::npos; p = readme.find(prefix, p + 1)) {
        const std::string rest = readme.substr(p + prefix.size());
        for (const Target &t : all)
            if (rest.compare(0, t.suffix.size(), t.suffix) == 0) offered.push_back(&t);
    }
    size_t otherSize = 0;
    // The comparison adds 1 for each target of the other word size.
    for (const Target &t : all) otherSize += t.wordSize != target.wordSize;
    if (offered.empty()) {
        faults.push_back("it offers no archive for a VM of the other word size");
    } else {
        const Target &first = *offered.front();
        if (first.wordSize == target.wordSize || first.system != target.system || first.family != target.family)
            faults.push_back("the first archive it offers instead is " + first.suffix + ", not the " +
                             (target.wordSize == 4 ? "64" : "32") + "-bit one for " + target.system + " on " +
                             target.family);
        for (const Target *t : offered)
            if (t->wordSize == target.wordSize)
                faults.push_back("it offers " + t->suffix + ", of this archive's own word size, as the other's");
        // The set counts an archive once however often it is mentioned. It works on addresses
        // because every pointer leads into `all`.
        if (std::set<const Target *>(offered.begin(), offered.end()).size() != otherSize)
            faults.push_back("it does not offer every archive of the other word size");
    }

    // What it is, how to load and try it, the primitives, the rules.
    for (const std::string &needed : {project.version, "License: " + project.license, std::string("Smalltalk wordSize"),
                                      target.library, target.kind, std::string("QuelvarinEffects new add: 3 to: 4"),
                                      std::string("When a primitive fails"), project.failureRules})
        if (!says(needed)) faults.push_back("it does not say '" + needed.substr(0, 60) + "'");
    // Searched in the raw text, as the entry must begin a line after four spaces and name the
    // file-in on that same line. d is at the line feed before it, so the line's end is sought from
    // d + 1.
    for (const char *dialect : {"Squeak:", "Pharo:", "Cuis:"}) {
        const size_t d = readme.find(std::string("\n    ") + dialect);
        if (d == std::string::npos ||
            readme.substr(d, readme.find('\n', d + 1) - d).find("QuelvarinTestPlugin.st") == std::string::npos)
            faults.push_back(std::string("it has no load line for ") + dialect);
    }
    for (const Project::Method &m : project.methods)
        if (!says(m.primitive) || !says(m.pattern))
            faults.push_back("it does not name " + m.primitive + " with its method " + m.pattern);
    return faults;
}

std::vector<std::string> folderFaults(const std::string &folder, const Target &target, const std::vector<Target> &all,
                                      const Project &project) {
    const std::string library = folder + "/" + target.library;
    // Nearly all the other checks depend on the library, so its absence is reported alone.
    if (!readable(library)) return {"no " + target.library};
    std::vector<std::string> faults = libraryFaults(library, target, project);
    auto same = [&](const std::string &file, const std::string &text) {
        if (!readable(folder + "/" + file))
            faults.push_back("no " + file);
        else if (readText(folder + "/" + file) != text)
            faults.push_back("its " + file + " is not the project's");
    };
    // Both copies must equal the sources to the byte, so even changed line ends are a fault.
    same("QuelvarinTestPlugin.st", project.fileIn);
    same("LICENSE", project.licenseText);
    if (!readable(folder + "/README.txt")) {
        faults.push_back("no README.txt");
        return faults;
    }
    std::vector<std::string> needs;
    try {
        // If this throws, needs stays empty and the README.txt is still checked, against an empty
        // list. libraryFaults has reported the unreadable file above.
        needs = libraryNeeds(library);
    } catch (const std::exception &) {
        // already a fault of the library
    }
    for (const std::string &f : readmeFaults(readText(folder + "/README.txt"), target, all, needs, project))
        faults.push_back("README.txt: " + f);
    return faults;
}

}  // namespace qtp::archives
