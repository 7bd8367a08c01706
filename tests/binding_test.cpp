// Binding: the version handshake, which proxy the module keeps, and the
// library entry.
#include <climits>

#include "param_name.h"
#include "support.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace qtp::test {
namespace {

struct Handshake {
    int32_t major, minor;
    int answer;
    bool minorAsked;
};

std::ostream &operator<<(std::ostream &os, const Handshake &h) {
    return os << "version " << h.major << "." << h.minor << " answers " << h.answer;
}

class BindingHandshake : public ::testing::TestWithParam<Handshake> {};

TEST_P(BindingHandshake, AnswersByVersionAndAsksMinorOnlyOfMajorOne) {
    const Handshake h = GetParam();
    Vm vm;
    vm.majorVersionAnswer = h.major;
    vm.minorVersionAnswer = h.minor;
    EXPECT_EQ(h.answer, vm.bind(plugin()));
    std::vector<std::string> asked;
    for (const Op &op : vm.lastOps()) asked.push_back(op.name());
    if (h.minorAsked)
        EXPECT_THAT(asked, ::testing::ElementsAre("majorVersion", "minorVersion"));
    else
        EXPECT_THAT(asked, ::testing::ElementsAre("majorVersion"));
}

INSTANTIATE_TEST_SUITE_P(Versions, BindingHandshake,
                         ::testing::Values(Handshake{1, 1, 1, true}, Handshake{1, 0, 0, true}, Handshake{1, 9, 1, true},
                                           Handshake{1, -1, 0, true}, Handshake{1, INT_MAX, 1, true},
                                           Handshake{1, INT_MIN, 0, true}, Handshake{2, 1, 0, false},
                                           Handshake{0, 1, 0, false}, Handshake{-1, 1, 0, false},
                                           Handshake{257, 1, 0, false},  // low byte 1
                                           Handshake{INT_MIN + 1, 1, 0, false}),
                         [](const auto &info) {
                             return "Version" + numberName(info.param.major) + "_" + numberName(info.param.minor);
                         });

// Which proxy the module talks to is visible from which VM's table a
// primitive calls.
TEST(Binding, RefusedProxyStaysStoredAndALaterCallReplacesIt) {
    Vm refused;
    refused.majorVersionAnswer = 2;
    ASSERT_EQ(0, refused.bind(plugin()));
    CallResult r = refused.call(plugin(), "primitiveAdd", refused.pointers(0), {Vm::integer(3), Vm::integer(4)});
    EXPECT_CLEAN(r);
    EXPECT_THAT(refused.stack, ::testing::ElementsAre(Vm::integer(7)));

    Vm accepted;
    ASSERT_EQ(1, accepted.bind(plugin()));
    const size_t refusedOps = refused.lastOps().size();
    r = accepted.call(plugin(), "primitiveAdd", accepted.pointers(0), {Vm::integer(5), Vm::integer(6)});
    EXPECT_CLEAN(r);
    EXPECT_EQ(kWideInterface ? 5u : 4u, r.ops.size());  // the 64-bit interface's integerObjectOf too
    EXPECT_THAT(accepted.stack, ::testing::ElementsAre(Vm::integer(11)));
    EXPECT_EQ(refusedOps, refused.lastOps().size()) << "the replaced proxy was still called";
}

// The host itself: a slot the module must never call is reported by number.
TEST(Host, ReportsACallOfAnUnlistedSlot) {
    Vm vm;
    using Slot = Oop (*)();  // every slot answers a stack-entry-wide value
    const auto *table = static_cast<void *const *>(vm.proxyTable());
    reinterpret_cast<Slot>(table[40])();
    ASSERT_EQ(1u, vm.lastOps().size());
    EXPECT_EQ("slot40", vm.lastOps()[0].name());
}

#if defined(_WIN32)
TEST(Binding, ExportsAreFoundByOrdinalToo) {
    const LoadedModule &p = plugin();
    EXPECT_EQ(p.symbol("primitiveAdd"), p.symbolByOrdinal(1));
    EXPECT_EQ(p.symbol("setInterpreter"), p.symbolByOrdinal(5));
}

// The loader reaches DllMain through the C runtime's entry point; calling
// that entry with each notification shows what DllMain answers. Process
// detach is followed by attach again so the library stays usable.
TEST(Binding, LibraryEntryAnswersTrueForEveryNotification) {
    HMODULE module = GetModuleHandleA("QuelvarinTestPlugin.dll");
    ASSERT_NE(nullptr, module);
    auto *base = reinterpret_cast<const unsigned char *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
    using Entry = BOOL(WINAPI *)(HINSTANCE, DWORD, LPVOID);
    auto entry = reinterpret_cast<Entry>(const_cast<unsigned char *>(base) + nt->OptionalHeader.AddressOfEntryPoint);
    for (DWORD reason : {DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_DETACH, DLL_PROCESS_ATTACH})
        EXPECT_EQ(TRUE, entry(reinterpret_cast<HINSTANCE>(module), reason, nullptr)) << "notification " << reason;
    BoundVm vm;
    CallResult r = vm.call("primitiveAdd", vm.receiver(), {Vm::integer(1), Vm::integer(2)});
    EXPECT_CLEAN(r);
}
#endif

}  // namespace
}  // namespace qtp::test
