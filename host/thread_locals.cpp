#include "thread_locals.h"

#include <cstdint>
#include <cstring>

#if defined(__GLIBC__)
#include <dlfcn.h>
#include <link.h>
#endif

namespace qtp {

#if defined(__GLIBC__)
namespace {

// A loaded module's thread-local storage: the image every new thread's copy
// starts from, and where the calling thread's copy lies.
struct ThreadLocals {
    const void *module;  // any address inside the module
    const uint8_t *image = nullptr;
    size_t imageBytes = 0, bytes = 0;
    size_t id = 0;
    void *mine = nullptr;
};

// The ELF thread-local ABI's lookup: a module's block on the calling thread.
struct TlsIndex {
    unsigned long module, offset;
};
extern "C" void *__tls_get_addr(TlsIndex *);

// dl_iterate_phdr's callback: stops at the loaded object that holds
// t->module and reads its thread-local segment, if it has one.
int findThreadLocals(dl_phdr_info *info, size_t, void *context) {
    auto *t = static_cast<ThreadLocals *>(context);
    const auto at = reinterpret_cast<uintptr_t>(t->module);
    bool inside = false;
    const ElfW(Phdr) *tls = nullptr;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &h = info->dlpi_phdr[i];
        const uintptr_t lo = info->dlpi_addr + h.p_vaddr;
        if (h.p_type == PT_LOAD && at >= lo && at - lo < h.p_memsz) inside = true;
        if (h.p_type == PT_TLS) tls = &h;
    }
    if (!inside) return 0;
    if (tls) {
        t->image = reinterpret_cast<const uint8_t *>(info->dlpi_addr + tls->p_vaddr);
        t->imageBytes = tls->p_filesz;
        t->bytes = tls->p_memsz;
        t->id = info->dlpi_tls_modid;
        t->mine = info->dlpi_tls_data;
    }
    return 1;
}

}  // namespace

bool resetThreadLocals(const LoadedModule &module) {
    ThreadLocals t{module.symbol("setInterpreter")};
    if (!t.module || !dl_iterate_phdr(findThreadLocals, &t)) return false;
    if (!t.bytes) return true;  // nothing kept per thread
    if (!t.mine) {
        // Threads older than the module's load learn where their copy lies
        // on their first lookup.
        TlsIndex index{static_cast<unsigned long>(t.id), 0};
        t.mine = __tls_get_addr(&index);
    }
    if (!t.mine) return false;
    std::memcpy(t.mine, t.image, t.imageBytes);
    std::memset(static_cast<uint8_t *>(t.mine) + t.imageBytes, 0, t.bytes - t.imageBytes);
    return true;
}

#else

bool resetThreadLocals(const LoadedModule &) { return false; }

#endif

}  // namespace qtp
