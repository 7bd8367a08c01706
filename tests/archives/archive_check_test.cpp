// The archive check is as strict as the release needs: this build's own
// library and the README.txt the release writes pass it, and each fault it
// exists to catch, planted once into a copy, is caught and named.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "archive_check.h"

namespace qtp::archives {
namespace {

using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The archive this build's library goes into.
#if defined(_WIN64)
constexpr const char *kOwnSuffix = "win64.zip";
#elif defined(_WIN32)
// _WIN64 has to be tested before this branch, because 64-bit Windows defines _WIN32 as well.
constexpr const char *kOwnSuffix = "win32.zip";
#elif defined(__x86_64__)
constexpr const char *kOwnSuffix = "linux-x86_64.tar.gz";
#elif defined(__i386__)
constexpr const char *kOwnSuffix = "linux-i386.tar.gz";
#elif defined(__aarch64__)
constexpr const char *kOwnSuffix = "linux-aarch64.tar.gz";
#elif defined(__arm__)
// There is no fallback after this: on another platform kOwnSuffix is undefined and the tests do
// not compile until a branch is added.
constexpr const char *kOwnSuffix = "linux-armhf.tar.gz";
#endif

const std::vector<Target> &targets() {
    // Read once, at first use, and kept until the program ends, so the references that target()
    // hands out stay valid across tests.
    static const std::vector<Target> all = readTargets(QTP_SOURCE_DIR "/cmake/release-targets.txt");
    return all;
}

const Target &target(const std::string &suffix) {
    for (const Target &t : targets())
        if (t.suffix == suffix) return t;
    // A suffix missing from the table throws, which GoogleTest reports as a failure of the test
    // that asked.
    throw std::runtime_error("no archive " + suffix);
}

const Project &project() {
    static const Project p = readProject(QTP_SOURCE_DIR, QTP_VERSION, QTP_LICENSE);
    return p;
}

std::string bytesOf(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // A file that does not open gives an empty string and no error, which is why tests assert that
    // the result is not empty.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces every `from` in `bytes` with `to` (of the same length); answers
// whether there was one.
bool replaceAll(std::string &bytes, const std::string &from, const std::string &to) {
    bool found = false;
    // The search resumes after the inserted text, so a replacement that itself contains `from` is
    // not replaced again. In a library the length must stay the same, or every later offset in the
    // file would be off.
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size())) {
        bytes.replace(at, from.size(), to);
        found = true;
    }
    return found;
}

// --- the library --------------------------------------------------------------

uint32_t peHeader(const std::string &b) {
    uint32_t at = 0;
    // The header's offset is stored at 0x3C with its lowest byte first, so the loop starts at the
    // highest: bytes 80 00 00 00 give 0x80. The cast keeps a byte above 0x7F from being widened as
    // a negative number. The file must reach past 0x3F.
    for (int i = 3; i >= 0; --i) at = at << 8 | uint8_t(b[0x3C + i]);
    return at;
}

struct Plant {
    // Becomes part of the test's name and of the temporary file's name, so it must be unique and
    // made of letters, digits or underscores.
    const char *name;
    // Changes the file's bytes; answers false where this build's file has
    // nothing to change.
    std::function<bool(std::string &)> patch;
    std::vector<std::string> caught;  // any of these in a fault
};
// GoogleTest finds this by the argument's namespace and prints the name; otherwise it would dump
// the struct's bytes.
void PrintTo(const Plant &p, std::ostream *os) { *os << p.name; }

// Tells the two formats apart by the archive: the Windows ones above are .zip files and the Linux
// ones .tar.gz.
const bool kDll = std::string(kOwnSuffix).find(".zip") != std::string::npos;

const Plant kPlants[] = {
    {"WrongMachine",
     [](std::string &b) {
         // In a PE file the machine follows the 4-byte signature at the header's start; in an ELF
         // file it is at offset 18. Flipping the lowest bit gives a different value whatever was
         // there, for example 62 becomes 63.
         const size_t at = kDll ? peHeader(b) + 4 : 18;
         b[at] = char(b[at] ^ 0x01);
         return true;
     },
     {"machine is"}},
    {"WrongClass",
     [](std::string &b) {
         // A changed class can also make the reader take the rest of the file by the wrong layout.
         // What it then reports depends on the format, hence the several accepted messages.
         if (kDll) {
             // The optional header begins after the 4-byte signature and the 20-byte file header.
             // Its magic is stored low byte first, so the + 1 reaches the byte that is 1 or 2.
             const size_t magic = peHeader(b) + 24 + 1;  // 0x010b PE32, 0x020b PE32+
             b[magic] = char(b[magic] == 1 ? 2 : 1);
         } else {
             b[4] = char(b[4] == 1 ? 2 : 1);  // ELFCLASS32, ELFCLASS64
         }
         return true;
     },
     {"ELF32", "ELF64", "PE32", "cannot be read", "machine is", "does not export"}},
    {"MissingSymbol",
     [](std::string &b) { return replaceAll(b, std::string("primitiveAdd\0", 13), std::string("primitiveAdx\0", 13)); },
     {"does not export primitiveAdd"}},
    {"ExtraDependency",
     [](std::string &b) {
         // The new names are as long as the old ones and are not among those allowedDependency
         // accepts. Where the file does not hold the old name in this spelling, the answer is
         // false and the test is skipped.
         return kDll ? replaceAll(b, "msvcrt.dll", "msvcrq.dll") : replaceAll(b, "libc.so.6", "libq.so.6");
     },
     {"needs msvcrq.dll", "needs libq.so.6"}},
};

class LibraryPlant : public ::testing::TestWithParam<Plant> {};

#if !defined(QTP_SANITIZED)  // the sanitizers' runtimes are dependencies of their own
TEST(ArchiveLibrary, ThisBuildsLibraryPasses) {
    // The baseline for the plants below: as the unchanged library gives no fault, a fault in a
    // copy comes from its plant.
    EXPECT_THAT(libraryFaults(QTP_MODULE_FILE, target(kOwnSuffix), project()), IsEmpty());
}
#endif

TEST_P(LibraryPlant, IsCaught) {
    const Plant &p = GetParam();
    std::string bytes = bytesOf(QTP_MODULE_FILE);
    ASSERT_FALSE(bytes.empty());
    if (!p.patch(bytes)) GTEST_SKIP() << "this build's library has nothing of the kind to change";
    // One file per plant, so tests run side by side do not overwrite each other's copy. The name
    // has no library ending, and libraryFaults goes by the target's instead.
    const std::filesystem::path copy =
        std::filesystem::temp_directory_path() / ("qtp-archive-plant-" + std::string(p.name));
    // The stream is a temporary that ends with this statement, so the bytes are written out and
    // the file closed before libraryFaults opens it.
    std::ofstream(copy, std::ios::binary) << bytes;
    const std::vector<std::string> faults = libraryFaults(copy.string(), target(kOwnSuffix), project());
    std::filesystem::remove(copy);
    std::vector<::testing::Matcher<const std::string &>> any;
    for (const std::string &c : p.caught) any.push_back(HasSubstr(c));
    // One fault that contains one of the accepted texts is enough. Further faults are allowed,
    // since a single plant may cause several.
    EXPECT_THAT(faults, Contains(::testing::AnyOfArray(any)));
}

INSTANTIATE_TEST_SUITE_P(EachFault, LibraryPlant, ::testing::ValuesIn(kPlants),
                         [](const ::testing::TestParamInfo<Plant> &i) { return std::string(i.param.name); });

// --- the README.txt -------------------------------------------------------------

// The README.txt the release writes for an archive, made by the build from
// the same template and table (with the dependencies its library has).
std::string readmeOf(const Target &t) { return bytesOf(QTP_ARCHIVE_READMES "/" + t.suffix + ".txt"); }

// A fixed list for each system, because this build has a library for only one of the targets while
// the README.txt of each is tested. A release that needs another library calls for a change here
// too.
std::vector<std::string> needsOf(const Target &t) {
    if (t.library.find(".dll") != std::string::npos) return {"KERNEL32.dll", "msvcrt.dll"};
    return {"libc.so.6"};
}

TEST(ArchiveReadme, EveryArchivesPasses) {
    for (const Target &t : targets()) {
        const std::string readme = readmeOf(t);
        // Stops at the first README.txt that is absent or empty, whereas the expectation below
        // lets the loop go on to the remaining archives.
        ASSERT_FALSE(readme.empty()) << t.suffix;
        EXPECT_THAT(readmeFaults(readme, t, targets(), needsOf(t), project()), IsEmpty()) << t.suffix;
    }
}

struct Edit {
    const char *name;
    const char *suffix;  // the archive whose README.txt is changed
    // Gets both sides of the comparison: a case may alter the text, or leave it alone and alter
    // what the library is said to need.
    std::function<void(std::string &readme, std::vector<std::string> &needs)> change;
    const char *caught;
};
void PrintTo(const Edit &e, std::ostream *os) { *os << e.name; }

// Swaps the first mentions of two archives.
void swap(std::string &readme, const std::string &a, const std::string &b) {
    const size_t i = readme.find(a), j = readme.find(b);
    // With either name absent the text is left as it was, and the test then fails for an edit that
    // changed nothing.
    if (i == std::string::npos || j == std::string::npos) return;
    const std::string first = i < j ? a : b, second = i < j ? b : a;
    const size_t at1 = std::min(i, j), at2 = std::max(i, j);
    // The later mention is replaced first, so at1 stays right though the names differ in length.
    // The other way round, putting "win64.zip" (9) for "linux-aarch64.tar.gz" (20) would move the
    // later one by 11.
    readme.replace(at2, second.size(), first);
    readme.replace(at1, first.size(), second);
}

// Each entry spoils one thing in an otherwise passing README.txt and gives a part of the fault
// that must result. The replaced texts have to match the template's wording, so a change there may
// need one here.
const Edit kEdits[] = {
    // A 64-bit Pi's VM sent to a PC's archive first.
    {"OtherSystemFirst", "linux-armhf.tar.gz",
     [](std::string &r, std::vector<std::string> &) { swap(r, "linux-aarch64.tar.gz", "win64.zip"); },
     "the first archive it offers instead is win64.zip"},
    {"OwnWordSizeOffered", "win64.zip",
     [](std::string &r, std::vector<std::string> &) {
         // Appended at the end, so the first archive offered stays the right one and the fault is
         // about the word size alone, not the order.
         r += "\n    QuelvarinTestPlugin-" QTP_VERSION "-linux-x86_64.tar.gz\n";
     },
     "of this archive's own word size"},
    {"AnArchiveLeftOut", "linux-i386.tar.gz",
     [](std::string &r, std::vector<std::string> &) { replaceAll(r, "-win64.zip", "-web.zip"); },
     "does not offer every archive"},
    // The library needs less than it says (the math library it once named).
    {"ADependencyItDoesNotHave", "linux-x86_64.tar.gz",
     [](std::string &r, std::vector<std::string> &) {
         // The sentence then names two libraries while needs still holds only libc.so.6, so the
         // two sets differ.
         replaceAll(r, "libc.so.6 (the C library)", "libc.so.6 and libm.so.6");
     },
     "other dependencies than the library's"},
    {"ADependencyItDoesNotName", "win32.zip",
     [](std::string &, std::vector<std::string> &needs) { needs.push_back("USER32.dll"); },
     "other dependencies than the library's"},
    {"WiderThan80Columns", "linux-aarch64.tar.gz",
     [](std::string &r, std::vector<std::string> &) { r.insert(r.find('\n'), std::string(20, '.')); }, "columns wide"},
    {"APrimitiveWithoutItsMethod", "win32.zip",
     [](std::string &r, std::vector<std::string> &) { replaceAll(r, "maxDrops: maxDrops", "drops: maxDrops"); },
     "does not name primitiveWaterRipples1"},
    {"NoFailureRules", "linux-i386.tar.gz",
     [](std::string &r, std::vector<std::string> &) { r.erase(r.find("When a primitive fails")); }, "does not say"},
    {"NoPharoLine", "linux-armhf.tar.gz",
     [](std::string &r, std::vector<std::string> &) { replaceAll(r, "Pharo:", "pharo:"); }, "no load line for Pharo:"},
};

class ReadmeEdit : public ::testing::TestWithParam<Edit> {};

TEST_P(ReadmeEdit, IsCaught) {
    const Edit &e = GetParam();
    const Target &t = target(e.suffix);
    std::string readme = readmeOf(t);
    std::vector<std::string> needs = needsOf(t);
    const std::string before = readme;
    e.change(readme, needs);
    // Fails the case when its text is no longer in the README.txt, so an edit without effect is
    // told apart from a fault that was not caught.
    ASSERT_TRUE(readme != before || needs != needsOf(t)) << "the edit changed nothing";
    EXPECT_THAT(readmeFaults(readme, t, targets(), needs, project()), Contains(HasSubstr(e.caught)));
}

INSTANTIATE_TEST_SUITE_P(EachFault, ReadmeEdit, ::testing::ValuesIn(kEdits),
                         [](const ::testing::TestParamInfo<Edit> &i) { return std::string(i.param.name); });

}  // namespace
}  // namespace qtp::archives
