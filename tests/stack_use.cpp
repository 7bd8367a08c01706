#include "stack_use.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace qtp::test {
namespace {

constexpr uint32_t kPaint = 0x5AA5C33Cu;

struct Job {
    const std::function<void()> *fn;
    uintptr_t top = 0;  // an address in the frame that calls fn
    uintptr_t low = 0;  // the deepest painted word
    uintptr_t touched = 0;  // the deepest word that lost the paint
    size_t stackBytes = 0;
};

// The deepest word from `low` up that no longer holds the paint.
uintptr_t firstTouched(uintptr_t low, uintptr_t top) {
    uintptr_t at = low;
    while (at < top && *reinterpret_cast<const volatile uint32_t *>(at) == kPaint) at += 4;
    return at;
}

// A new thread's first allocation sets up its share of the allocator, deep
// in the C library; a VM's thread has long done that before it calls a
// primitive, and the host allocates as it records a call.
void settleAllocator() {
    void *volatile block = std::malloc(64);  // volatile: the pair must not be optimised away
    std::free(block);
}

// An address just below the calling frame, on the thread's own stack (a
// local's address would not do: with AddressSanitizer's fake stacks, locals
// live elsewhere).
#if defined(__GNUC__)
#define QTP_NOINLINE __attribute__((noinline))
#else
#define QTP_NOINLINE
#endif

QTP_NOINLINE uintptr_t frameAddress() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }

#if defined(_WIN32)

// Windows commits a thread's stack page by page behind a guard page as it
// grows, and frees it when the thread ends: the thread paints its own stack
// downwards (each page touched in turn, as a growing stack touches them),
// and reads it before it returns. The lowest pages stay unpainted, since
// touching them is a stack overflow. Wine reserves at least 1 MB whatever
// size is asked for: only what a stack of the size asked for holds is
// painted, so a call that would overflow it shows as having taken it all.
constexpr uintptr_t kUnpainted = 16 * 1024;

QTP_NOINLINE void paintBelow(Job &job) {
    const uintptr_t from = (frameAddress() - 256) & ~uintptr_t(3);
    for (uintptr_t at = from; at >= job.low; at -= 4) *reinterpret_cast<volatile uint32_t *>(at) = kPaint;
}

DWORD WINAPI runJob(LPVOID arg) {
    Job &job = *static_cast<Job *>(arg);
    MEMORY_BASIC_INFORMATION region;
    const uintptr_t here = frameAddress();
    if (VirtualQuery(reinterpret_cast<void *>(here), &region, sizeof region) == 0) return 1;
    const uintptr_t top = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
    const uintptr_t bottom = reinterpret_cast<uintptr_t>(region.AllocationBase);
    job.low = (top - bottom > job.stackBytes ? top - job.stackBytes : bottom) + kUnpainted;
    settleAllocator();
    paintBelow(job);
    job.top = frameAddress();
    (*job.fn)();
    job.touched = firstTouched(job.low, job.top);
    return 0;
}

void runOnThread(Job &job, size_t stackBytes) {
    HANDLE thread = CreateThread(nullptr, stackBytes, runJob, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) throw std::runtime_error("CreateThread failed: " + std::to_string(GetLastError()));
    WaitForSingleObject(thread, INFINITE);
    DWORD code = 1;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    if (code != 0) throw std::runtime_error("the thread could not find its stack");
}

#else

// The stack is memory of our own, painted whole before the thread starts
// and read after it has ended, with an inaccessible page below it so that
// running off its end faults at once. Where the C library refuses a stack
// that small (aarch64's glibc takes no less than 128 KB), the thread is given
// its minimum with all but the top stackBytes made inaccessible, so it still
// runs in stackBytes.
void *runJob(void *arg) {
    Job &job = *static_cast<Job *>(arg);
    settleAllocator();
    job.top = frameAddress();
    (*job.fn)();
    return nullptr;
}

void runOnThread(Job &job, size_t stackBytes) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const auto pages = [&](size_t bytes) { return (bytes + page - 1) / page * page; };
    stackBytes = pages(stackBytes);
    const long minimum = sysconf(_SC_THREAD_STACK_MIN);
    const size_t given = minimum > 0 ? std::max(stackBytes, pages(size_t(minimum))) : stackBytes;
    const size_t mapped = page + given;
    void *map = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) throw std::runtime_error("no memory for a thread's stack");
    unsigned char *base = static_cast<unsigned char *>(map) + page;
    unsigned char *stack = base + (given - stackBytes);
    mprotect(map, size_t(stack - static_cast<unsigned char *>(map)), PROT_NONE);
    for (size_t k = 0; k < stackBytes; k += 4) *reinterpret_cast<uint32_t *>(stack + k) = kPaint;
    job.low = reinterpret_cast<uintptr_t>(stack);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int error = pthread_attr_setstack(&attr, base, given);
    pthread_t thread;
    if (error == 0) error = pthread_create(&thread, &attr, runJob, &job);
    pthread_attr_destroy(&attr);
    if (error == 0) {
        pthread_join(thread, nullptr);
        job.touched = firstTouched(job.low, job.top);
    }
    munmap(map, mapped);
    if (error != 0) throw std::runtime_error("no thread on a stack of its own: error " + std::to_string(error));
    if (job.top < job.low || job.top > job.low + stackBytes) throw std::runtime_error("the thread ran off its stack");
}

#endif

}  // namespace

StackUse stackUseOf(size_t stackBytes, const std::function<void()> &fn) {
    Job job;
    job.fn = &fn;
    job.stackBytes = stackBytes;
    runOnThread(job, stackBytes);
    return {size_t(job.top - job.touched), size_t(job.top - job.low)};
}

void expectStackWithinBound(const std::string &what, const std::function<void()> &call) {
#if defined(QTP_SANITIZED)
    const size_t stack = 4 * kSmallStack, bound = 2 * kStackBound;
#else
    const size_t stack = kSmallStack, bound = kStackBound;
#endif
    const StackUse use = stackUseOf(stack, call);
    std::printf("%s: %zu bytes of stack (%zu painted)\n", what.c_str(), use.deepest, use.painted);
    EXPECT_FALSE(use.exhausted()) << what << " took all " << use.painted << " painted bytes of the stack";
    EXPECT_LE(use.deepest, bound) << what << " takes " << use.deepest << " bytes of stack, more than " << bound;
}

}  // namespace qtp::test
