// What a release archive of the module must hold, checked on the unpacked
// files with the tested reader of built files (library_file.h): the library
// of the archive's platform with every primitive the file-in calls and no
// dependency a VM's machine may lack, the file-in and LICENSE as the project
// has them, and a README.txt that says what the library is and needs (as
// read from it), which VMs take it and which archive to take instead, how
// to load and try it, every primitive with its method, when a primitive
// fails, the version and the license, within 80 columns.
#ifndef QTP_TESTS_ARCHIVES_ARCHIVE_CHECK_H
#define QTP_TESTS_ARCHIVES_ARCHIVE_CHECK_H

#include <cstdint>
#include <string>
#include <vector>

namespace qtp::archives {

// One line of cmake/release-targets.txt (its columns are described there).
struct Target {
    std::string preset, library, strip, suffix, archive;
    int wordSize = 0;
    std::string system, family;
    uint16_t machine = 0;
    std::string platform, kind;
};
std::vector<Target> readTargets(const std::string &path);

// What every archive holds the same way, from the sources.
struct Project {
    std::string version, license;
    std::string licenseText, fileIn, failureRules;
    struct Method {
        std::string primitive, pattern;  // the pragma's name, the line above it
    };
    std::vector<Method> methods;  // every primitive the file-in calls
};
// From a clone: LICENSE, smalltalk/QuelvarinTestPlugin.st and
// smalltalk/failure-rules.txt.
Project readProject(const std::string &sourceDir, const std::string &version, const std::string &license);

// The libraries a built library asks the loader for, in its file's order:
// an ELF file's DT_NEEDED entries, a DLL's imported DLLs.
std::vector<std::string> libraryNeeds(const std::string &path);

// The faults of `library`, built for `target`: the wrong class or machine,
// a missing export, a dependency beyond the C library (and its math
// library) or beyond KERNEL32.dll and msvcrt.dll. Empty when it is right.
std::vector<std::string> libraryFaults(const std::string &library, const Target &target, const Project &project);

// The faults of a README.txt for `target`'s archive, among `all`, whose
// library needs `needs`.
std::vector<std::string> readmeFaults(const std::string &readme, const Target &target, const std::vector<Target> &all,
                                      const std::vector<std::string> &needs, const Project &project);

// The faults of an unpacked module archive's folder: the library, the
// README.txt, the file-in and LICENSE.
std::vector<std::string> folderFaults(const std::string &folder, const Target &target, const std::vector<Target> &all,
                                      const Project &project);

}  // namespace qtp::archives

#endif
