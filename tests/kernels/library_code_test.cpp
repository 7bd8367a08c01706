// Which code each library built here holds, read from its file: the module
// and every variant have exactly the kernels of their widest one (a variant
// that times a kernel alone must not carry a wider one, nor the module lose
// one), and no AVX instruction is reachable from the code that runs on any
// x86 CPU, which a vector file's copy of an inline helper would break by
// becoming the copy everything calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "library_file.h"
#include "ripple_kernels.h"
#include "variants.h"

namespace qtp {
namespace {

// The kernels of this family, and whether the CPU is asked for each.
struct KernelRow {
    RippleKernel id;
    const char *name;
    bool asksCpu;
};
#define QTP_COUNT_SET(set) +1
#define QTP_KERNEL_ROW(Name) {RippleKernel::Name, #Name, (0 QTP_RIPPLE_KERNEL_SETS_##Name(QTP_COUNT_SET)) > 0},
constexpr KernelRow kHere[] = {QTP_RIPPLE_KERNELS_HERE(QTP_KERNEL_ROW)};
#undef QTP_KERNEL_ROW
#undef QTP_COUNT_SET

const std::vector<std::string> kPlainLoops = {"rippleWavesPlain", "roundDotPlain", "squareDotPlain"};
const std::vector<std::string> kDotPainters = {"squareDotRows", "roundDotsInOrder", "roundDotsLastToFirst"};

bool holds(const std::vector<std::string> &functions, const std::string &name) {
    for (const std::string &f : functions)
        if (namesFunction(f, name)) return true;
    return false;
}

// A build up to `widest` has the plain loops, the dot painters unless it is
// the plain-loops build, each kernel of its family up to `widest`, and no
// other kernel of the table.
void expectKernelsOf(const std::string &path, RippleKernel widest) {
    const std::vector<std::string> functions = readFunctionNames(path);
    std::vector<std::string> present = kPlainLoops, absent;
    std::vector<std::string> &painters = widest == RippleKernel::Plain ? absent : present;
    painters.insert(painters.end(), kDotPainters.begin(), kDotPainters.end());
    std::set<RippleKernel> has;
    for (const KernelRow &k : kHere)
        if (widest != RippleKernel::Plain && k.id <= widest) has.insert(k.id);
#define QTP_SORT_KERNEL(Name, label) (has.count(RippleKernel::Name) ? present : absent).push_back("rippleWaves" #Name);
    QTP_ALL_RIPPLE_KERNELS(QTP_SORT_KERNEL)
#undef QTP_SORT_KERNEL
    for (const std::string &name : present) EXPECT_TRUE(holds(functions, name)) << path << " lacks " << name;
    for (const std::string &name : absent) EXPECT_FALSE(holds(functions, name)) << path << " contains " << name;
}

TEST(LibraryCode, EachBuildHoldsExactlyTheKernelsUpToItsWidest) {
    for (const Variant &v : kVariants) {
        SCOPED_TRACE(v.name);
        expectKernelsOf(v.path, kernelNamed(v.widest));
    }
}

#if defined(QTP_OBJDUMP)

// A function's code as GNU objdump disassembles it: the functions it calls
// or jumps to directly, and its first AVX instruction (any VEX or EVEX one:
// a "v" mnemonic, a ymm, zmm or mask register), if any.
struct FunctionCode {
    std::vector<std::string> targets;
    std::string avx;
};

bool isAvx(const std::string &instruction) {
    const size_t tab = instruction.find(":\t");
    if (tab != std::string::npos && tab + 3 < instruction.size() && instruction[tab + 2] == 'v' &&
        instruction[tab + 3] >= 'a' && instruction[tab + 3] <= 'z')
        return true;
    if (instruction.find("%ymm") != std::string::npos || instruction.find("%zmm") != std::string::npos) return true;
    for (size_t at = instruction.find("%k"); at != std::string::npos; at = instruction.find("%k", at + 1))
        if (at + 2 < instruction.size() && instruction[at + 2] >= '0' && instruction[at + 2] <= '7') return true;
    return false;
}

std::map<std::string, FunctionCode> disassemble(const std::string &path) {
    std::map<std::string, FunctionCode> code;
    const std::string command = std::string(QTP_OBJDUMP) + " -d --no-show-raw-insn '" + path + "'";
    FILE *out = popen(command.c_str(), "r");
    if (!out) throw std::runtime_error("cannot run " + command);
    FunctionCode *current = nullptr;
    std::string line;
    for (int c; (c = std::fgetc(out)) != EOF;) {
        if (c != '\n') {
            line += char(c);
            continue;
        }
        // "0000000000001130 <name>:" opens a function.
        const size_t open = line.find(" <");
        if (line.size() > 2 && line.compare(line.size() - 2, 2, ">:") == 0 && open != std::string::npos &&
            line.find('\t') == std::string::npos) {
            current = &code[line.substr(open + 2, line.size() - 2 - (open + 2))];
        } else if (current && line.find(":\t") != std::string::npos) {
            if (current->avx.empty() && isAvx(line)) current->avx = line;
            // "call   1030 <name>", "jmp ...", "jne ...": a direct transfer to
            // another function (not within this one, not through the PLT).
            const size_t tab = line.find(":\t") + 2;
            const bool transfer = line.compare(tab, 4, "call") == 0 || line.compare(tab, 1, "j") == 0;
            const size_t lt = line.rfind('<');
            if (transfer && lt != std::string::npos && line.back() == '>') {
                const std::string target = line.substr(lt + 1, line.size() - lt - 2);
                if (target.find_first_of("+@") == std::string::npos) current->targets.push_back(target);
            }
        }
        line.clear();
    }
    if (pclose(out) != 0 || code.empty()) throw std::runtime_error(command + " failed");
    return code;
}

// The first AVX instruction reachable by direct calls and jumps from any
// function that `entries` names (every overload, in any namespace), as
// "function: instruction"; empty if none. An indirect call ends the walk:
// that is how the dispatch reaches the wide kernels, which only a CPU that
// has them is sent to. Every entry must name a function of the file.
std::string avxReachableFrom(const std::string &path, const std::vector<std::string> &entries) {
    const std::map<std::string, FunctionCode> code = disassemble(path);
    std::vector<std::string> queue;
    for (const std::string &name : entries) {
        bool found = false;
        for (const auto &f : code)
            if (namesFunction(demangled(f.first), name)) {
                queue.push_back(f.first);
                found = true;
            }
        EXPECT_TRUE(found) << path << " has no function " << name;
    }
    std::set<std::string> seen;
    while (!queue.empty()) {
        const std::string f = queue.back();
        queue.pop_back();
        if (!seen.insert(f).second) continue;
        const auto it = code.find(f);
        if (it == code.end()) continue;
        if (!it->second.avx.empty()) return demangled(f) + ": " + it->second.avx;
        for (const std::string &t : it->second.targets) queue.push_back(t);
    }
    return "";
}

// The module from every entry point that any x86 CPU runs; a variant with
// no kernel that asks the CPU has no AVX instruction anywhere.
TEST(LibraryCode, NoAvxReachableFromCodeEveryCpuRuns) {
    std::vector<std::string> narrow = kPlainLoops;
    narrow.insert(narrow.end(), kDotPainters.begin(), kDotPainters.end());
    narrow.push_back("rippleSplashes");
    for (const KernelRow &k : kHere)
        if (!k.asksCpu) narrow.push_back(std::string("rippleWaves") + k.name);
    for (const Variant &v : kVariants) {
        bool whole = true;
        for (const KernelRow &k : kHere)
            if (k.asksCpu && k.id <= kernelNamed(v.widest)) whole = false;
        SCOPED_TRACE(v.name);
        if (whole) {
            for (const auto &f : disassemble(v.path)) EXPECT_EQ("", f.second.avx) << demangled(f.first);
        } else {
            std::vector<std::string> entries = readElfExports(v.path);
            entries.insert(entries.end(), narrow.begin(), narrow.end());
            EXPECT_EQ("", avxReachableFrom(v.path, entries));
        }
    }
}

// What the check above must be able to see: the first kernel that asks the
// CPU has AVX code.
TEST(LibraryCode, TheFirstKernelThatAsksTheCpuHasAvxCode) {
    for (const KernelRow &k : kHere) {
        if (!k.asksCpu) continue;
        EXPECT_NE("", avxReachableFrom(kModule.path, {std::string("rippleWaves") + k.name})) << k.name;
        return;
    }
    GTEST_SKIP() << "no kernel of this family asks the CPU";
}

#endif

}  // namespace
}  // namespace qtp
