// What the built library needs from the machine that loads it, read from its
// file: on Linux the ELF class, machine and dynamic dependencies (and on ARM
// the CPU it was built for); on Windows the functions the DLL imports.
#include <algorithm>
#include <set>

#include "library_file.h"
#include "support.h"

namespace qtp::test {
namespace {

#if defined(_WIN32)

// Everything the DLL may take from Windows: the TLS slot behind the random
// state and the C library's block moves. Anything else (a threading runtime,
// an allocator, a printf, abort) is something a VM's process does not expect
// a primitive to call.
const std::set<std::string> kAllowedImports = {
    "KERNEL32.dll!TlsAlloc", "KERNEL32.dll!TlsFree", "KERNEL32.dll!TlsGetValue", "KERNEL32.dll!TlsSetValue",
    "msvcrt.dll!memcpy",     "msvcrt.dll!memmove",   "msvcrt.dll!memset",
};

TEST(LibraryFile, DllImportsOnlyTheAllowedFunctions) {
    const PeImage img = readPe(plugin().path());
    ASSERT_FALSE(img.importedFunctions.empty()) << "import table not read";
    for (const std::string &f : img.importedFunctions) EXPECT_EQ(1u, kAllowedImports.count(f)) << f;
    for (const std::string &dll : img.imports) EXPECT_TRUE(dll == "KERNEL32.dll" || dll == "msvcrt.dll") << dll;
}

TEST(LibraryFile, DllRegistersNoThreadCallbacks) { EXPECT_FALSE(readPe(plugin().path()).hasTlsDirectory); }

// What Windows shows in the file's properties: the project's version, in the
// fixed part and as text, and the file's own name.
TEST(LibraryFile, DllCarriesTheProjectVersion) {
    const PeImage img = readPe(plugin().path());
    ASSERT_TRUE(img.hasVersion);
    const std::vector<uint16_t> want = {QTP_VERSION_MAJOR, QTP_VERSION_MINOR, QTP_VERSION_PATCH, 0};
    EXPECT_EQ(want, std::vector<uint16_t>(img.fileVersion, img.fileVersion + 4));
    EXPECT_EQ(want, std::vector<uint16_t>(img.productVersion, img.productVersion + 4));
    EXPECT_EQ(QTP_VERSION, img.versionStrings.at("FileVersion"));
    EXPECT_EQ(QTP_VERSION, img.versionStrings.at("ProductVersion"));
    EXPECT_EQ("QuelvarinTestPlugin.dll", img.versionStrings.at("OriginalFilename"));
    EXPECT_THAT(img.versionStrings.at("FileDescription"), ::testing::HasSubstr("QuelvarinTestPlugin"));
}

#else

struct Target {
    int bits;
    uint16_t machine;
};

#if defined(__x86_64__)
constexpr Target kTarget = {64, 62};
#elif defined(__i386__)
constexpr Target kTarget = {32, 3};
#elif defined(__arm__)
constexpr Target kTarget = {32, 40};
#elif defined(__aarch64__)
constexpr Target kTarget = {64, 183};
#endif

TEST(LibraryFile, IsBuiltForTheHostsCpu) {
    const ElfImage img = readElf(plugin().path());
    EXPECT_EQ(kTarget.bits, img.bits);
    EXPECT_EQ(kTarget.machine, img.machine);
}

#if !defined(QTP_SANITIZED)
// A VM's machine need not have the compiler's runtimes: the C library and
// its math library are all the module may ask the loader for (the 32-bit ARM
// build needs neither).
TEST(LibraryFile, NeedsOnlyTheCLibraryAndItsMathLibrary) {
    const ElfImage img = readElf(plugin().path());
    ASSERT_TRUE(img.dynamic) << "no dynamic section read";
    for (const std::string &lib : img.needed) EXPECT_TRUE(lib == "libc.so.6" || lib == "libm.so.6") << lib;
}
#endif

#if defined(__arm__)
// Every Raspberry Pi runs it: ARMv6 with VFPv2, floating-point arguments in
// VFP registers, no NEON and no Thumb-2. The linker records the newest
// architecture of any object it linked in, a static helper's included.
TEST(LibraryFile, ArmBuildIsForArmV6WithVfpV2) {
    const ElfImage img = readElf(plugin().path());
    auto tag = [&](unsigned t) { return img.armNumbers.count(t) ? int64_t(img.armNumbers.at(t)) : int64_t(-1); };
    ASSERT_FALSE(img.armNumbers.empty()) << "no build attributes";
    EXPECT_EQ(6, tag(6)) << "Tag_CPU_arch: 6 is ARMv6";
    EXPECT_EQ(2, tag(10)) << "Tag_FP_arch: 2 is VFPv2";
    EXPECT_EQ(1, tag(28)) << "Tag_ABI_VFP_args: 1 is arguments in VFP registers";
    EXPECT_LE(tag(12), 0) << "Tag_Advanced_SIMD_arch: no NEON";
    EXPECT_LE(tag(9), 1) << "Tag_THUMB_ISA_use: no Thumb-2";
    EXPECT_EQ(1, tag(8)) << "Tag_ARM_ISA_use";
}
#endif

#endif

}  // namespace
}  // namespace qtp::test
