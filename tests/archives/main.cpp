// qtp-check-archives: the release's reader of built libraries and its
// check of what it wrote.
//
//   qtp-check-archives needs LIBRARY
//     Prints the libraries LIBRARY asks the loader for, one a line, for its
//     archive's README.txt.
//   qtp-check-archives check SOURCE_DIR DIST VERSION LICENSE CMAKE WORK
//     Checks the archives under DIST: every one the release writes is listed
//     in SHA256SUMS with its right sum and unpacks (with CMAKE -E tar, in
//     WORK) to one folder with LICENSE; each module archive holds what
//     archive_check.h says. Prints every fault and exits 1 if there is one.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "archive_check.h"

namespace fs = std::filesystem;
using namespace qtp::archives;

namespace {

std::string quoted(const std::string &s) { return "'" + s + "'"; }  // our own paths: no quotes in them

// What a command prints, or "" with `ok` false when it fails.
std::string output(const std::string &command, bool &ok) {
    std::string out;
    FILE *p = ::popen(command.c_str(), "r");
    if (!p) {
        ok = false;
        return out;
    }
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ok = ::pclose(p) == 0;
    return out;
}

std::string readText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int check(const std::string &source, const std::string &dist, const std::string &version, const std::string &license,
          const std::string &cmake, const std::string &work) {
    const std::vector<Target> targets = readTargets(source + "/cmake/release-targets.txt");
    const Project project = readProject(source, version, license);
    std::vector<std::string> faults;
    auto fail = [&](const std::string &name, const std::string &what) { faults.push_back(name + ": " + what); };

    if (!fs::exists(dist + "/SHA256SUMS")) {
        std::cerr << "no " << dist << "/SHA256SUMS: run the release first\n";
        return 1;
    }
    std::map<std::string, std::string> sums;  // archive name -> its sum
    std::istringstream lines(readText(dist + "/SHA256SUMS"));
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 66 && line.compare(64, 2, "  ") == 0) sums[line.substr(66)] = line.substr(0, 64);
    std::vector<std::string> expected;
    for (const Target &t : targets) expected.push_back("QuelvarinTestPlugin-" + version + "-" + t.suffix);
    expected.push_back("QuelvarinTestPlugin-" + version + "-web.zip");
    for (const std::string &name : expected)
        if (!sums.count(name)) fail(name, "missing from SHA256SUMS");
    if (project.methods.size() < 4 || sums.empty()) {
        std::cerr << "nothing to check: " << project.methods.size() << " primitives, " << sums.size() << " archives\n";
        return 1;
    }

    for (const auto &[name, sum] : sums) {
        bool ok = false;
        const std::string got = output(quoted(cmake) + " -E sha256sum " + quoted(dist + "/" + name), ok);
        if (!ok || got.compare(0, 64, sum) != 0) fail(name, "its SHA-256 is not the one in SHA256SUMS");
        const std::string into = work + "/" + name;
        fs::remove_all(into);
        fs::create_directories(into);
        output("cd " + quoted(into) + " && " + quoted(cmake) + " -E tar xf " + quoted(fs::absolute(dist + "/" + name)),
               ok);
        std::vector<fs::path> top;
        for (const fs::directory_entry &e : fs::directory_iterator(into)) top.push_back(e.path());
        if (!ok || top.size() != 1 || !fs::is_directory(top[0])) {
            fail(name, "does not unpack to one folder");
            continue;
        }
        const std::string folder = top[0].string();
        if (!fs::exists(folder + "/LICENSE"))
            fail(name, "no LICENSE");
        else if (readText(folder + "/LICENSE") != project.licenseText)
            fail(name, "its LICENSE is not the project's");
        const Target *target = nullptr;
        for (const Target &t : targets)
            if (name == "QuelvarinTestPlugin-" + version + "-" + t.suffix) target = &t;
        const bool holdsLibrary =
            fs::exists(folder + "/QuelvarinTestPlugin.dll") || fs::exists(folder + "/libQuelvarinTestPlugin.so");
        if (!target) {
            if (holdsLibrary) fail(name, "holds a library but is not one of the archives the release writes");
            continue;
        }
        for (const std::string &f : folderFaults(folder, *target, targets, project)) fail(name, f);
    }
    fs::remove_all(work);
    if (!faults.empty()) {
        std::cerr << "the release archives are incomplete:\n";
        for (const std::string &f : faults) std::cerr << "  " << f << "\n";
        return 1;
    }
    std::cout << sums.size() << " archives hold what they must\n";
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    try {
        const std::vector<std::string> a(argv + 1, argv + argc);
        if (a.size() == 2 && a[0] == "needs") {
            for (const std::string &n : libraryNeeds(a[1])) std::cout << n << "\n";
            return 0;
        }
        if (a.size() == 7 && a[0] == "check") return check(a[1], a[2], a[3], a[4], a[5], a[6]);
    } catch (const std::exception &e) {
        std::cerr << "qtp-check-archives: " << e.what() << "\n";
        return 1;
    }
    std::cerr << "usage: qtp-check-archives needs LIBRARY | check SOURCE_DIR DIST VERSION LICENSE CMAKE WORK\n";
    return 2;
}
