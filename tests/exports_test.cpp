// The built library's export table, read from its file.
#include <algorithm>
#include <fstream>
#include <regex>

#include "export_table.h"
#include "library_file.h"
#include "support.h"

namespace qtp::test {
namespace {

// The module's exports as plugin/primitives.json lists them, in ordinal
// order.
#define QTP_EXPORT_ENTRY(name, ordinal) {ordinal, #name},
const std::vector<PeExport> kExports = {QTP_EXPORTS(QTP_EXPORT_ENTRY)};
#undef QTP_EXPORT_ENTRY

#if defined(_WIN32)

// The image kind of this build's DLL: PE32 for i386, PE32+ for x64.
#if defined(_WIN64)
constexpr uint16_t kMachine = 0x8664;
constexpr bool kPe32 = false;
#else
constexpr uint16_t kMachine = 0x14c;
constexpr bool kPe32 = true;
#endif

TEST(Exports, DllExportsExactlyTheModuleNamesUndecoratedWithTheirOrdinals) {
    const PeImage img = readPe(plugin().path());
    EXPECT_EQ(kMachine, img.machine) << "not an image for this build's CPU";
    EXPECT_EQ(kPe32, img.pe32);
    EXPECT_EQ("QuelvarinTestPlugin.dll", img.exportName);
    EXPECT_EQ(kExports, img.exports);
}

TEST(Exports, DllNeedsNoCompilerRuntime) {
    const PeImage img = readPe(plugin().path());
    // regex_match must cover the whole name, so the trailing .* takes in any suffix and extension,
    // as in libgcc_s_dw2-1.dll.
    const std::regex runtime("lib(gcc|stdc\\+\\+|winpthread).*", std::regex::icase);
    for (const std::string &dll : img.imports) EXPECT_FALSE(std::regex_match(dll, runtime)) << dll;
}

#else

// ELF symbols carry no ordinals, so only names are compared, in sorted order: primitivePointillize
// (3) moves ahead of primitivePointillize2Params (2).
std::vector<std::string> names(std::vector<PeExport> exports) {
    std::vector<std::string> v;
    for (const PeExport &e : exports) v.push_back(e.name);
    std::sort(v.begin(), v.end());
    return v;
}

TEST(Exports, SharedLibraryExportsExactlyTheModuleNames) {
    EXPECT_EQ(names(kExports), readElfExports(plugin().path()));
    EXPECT_THAT(plugin().path(), ::testing::EndsWith("/libQuelvarinTestPlugin.so"));
}

// The Windows build takes its exports from the module-definition file; it
// must name what the Linux library exports, with the same ordinals.
TEST(Exports, ModuleDefinitionFileListsTheSameExports) {
    std::ifstream def(QTP_DEF_FILE);
    ASSERT_TRUE(def) << QTP_DEF_FILE;
    std::vector<PeExport> listed;
    std::string line, library;
    // An entry like "primitiveAdd @1" gives name and ordinal; a line with anything after the
    // number matches neither pattern and is skipped, so its export would be missing from the
    // comparison below.
    const std::regex entry("\\s*(\\w+)\\s+@(\\d+)\\s*"), lib("LIBRARY\\s+(\\S+)\\s*");
    std::smatch m;
    while (std::getline(def, line)) {
        // Copies the captures at once, since the next match overwrites m.
        if (std::regex_match(line, m, entry)) listed.push_back({uint32_t(std::stoul(m[2])), m[1]});
        if (std::regex_match(line, m, lib)) library = m[1];
    }
    EXPECT_EQ("QuelvarinTestPlugin.dll", library);
    EXPECT_EQ(kExports, listed);
}

#endif

}  // namespace
}  // namespace qtp::test
