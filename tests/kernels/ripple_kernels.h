// Every streaming ripple kernel the module has, from the kernel table,
// whether or not the CPU's dispatch would choose it, and whether this CPU
// can run it (read by the tests themselves, not by the module's query).
#ifndef QTP_TESTS_KERNELS_RIPPLE_KERNELS_H
#define QTP_TESTS_KERNELS_RIPPLE_KERNELS_H

#include <cstring>
#include <ostream>

#include "cpu_features.h"
#include "ripples/ripples.h"

struct StreamingKernel {
    const char *name;
    void (*kernel)(const RippleFrame &);
    RippleKernel id;

    bool available() const { return readCpuFeatures().rippleKernels().has(id); }
};

// How a test case names its kernel.
inline void PrintTo(const StreamingKernel &k, std::ostream *os) { *os << k.name; }

// Every kernel of the family: a native build has them all, since none needs
// build flags.
#define QTP_STREAMING_KERNEL(Name) {#Name, rippleWaves##Name, RippleKernel::Name},
inline constexpr StreamingKernel kStreamingKernels[] = {QTP_RIPPLE_KERNELS_HERE(QTP_STREAMING_KERNEL)};
#undef QTP_STREAMING_KERNEL

// A kernel's name in the table (RippleKernel::Name), and the kernel a name
// stands for.
inline const char *kernelName(RippleKernel k) {
    switch (k) {
    case RippleKernel::Plain: return "Plain";
#define QTP_KERNEL_NAME(Name, label) \
    case RippleKernel::Name: return #Name;
        QTP_ALL_RIPPLE_KERNELS(QTP_KERNEL_NAME)
#undef QTP_KERNEL_NAME
    }
    return "?";
}
inline RippleKernel kernelNamed(const char *name) {
#define QTP_KERNEL_NAMED(Name, label) \
    if (std::strcmp(name, #Name) == 0) return RippleKernel::Name;
    QTP_ALL_RIPPLE_KERNELS(QTP_KERNEL_NAMED)
#undef QTP_KERNEL_NAMED
    return RippleKernel::Plain;
}

#endif
