// The table of the streaming ripple kernels: the one place that lists them.
// The C++ reads it through the macros below; the build (cmake/QtpKernels.cmake)
// reads the same lines for each kernel's source file, its CPU family and the
// flags a build needs for it.
//
// A row is ROW(X, Name, family, "build flags", "label"):
//   Name         RippleKernel::Name, rippleWaves<Name>, the source file
//                effects/ripples/ripples_<name>.cpp (name in lower case).
//   family       where the kernel exists (QTP_FAMILY_<family>, target.h):
//                any, x86 (32- and 64-bit), x86_64, aarch64, wasm32.
//   build flags  what the compiler must be given for the whole build to have
//                the kernel (a wasm module has no CPU query: the host picks
//                the module); empty for a kernel chosen at run time.
//   label        what a frame's path is called where it is shown.
// Within a family the rows run narrowest first: a build takes the widest
// kernel it has that the CPU runs.
#ifndef QTP_EFFECTS_RIPPLES_KERNELS_H
#define QTP_EFFECTS_RIPPLES_KERNELS_H

#include "target.h"

// clang-format off
#define QTP_RIPPLE_KERNEL_TABLE(ROW, X) \
    ROW(X, Portable, any,     "",          "the portable rows (one double a cell)") \
    ROW(X, Sse2,     x86,     "",          "the SSE2 rows") \
    ROW(X, Avx2,     x86,     "",          "the AVX2 rows") \
    ROW(X, Avx512,   x86_64,  "",          "the AVX-512 rows") \
    ROW(X, Neon,     aarch64, "",          "the NEON rows") \
    ROW(X, Simd128,  wasm32,  "-msimd128", "the SIMD128 rows")

// The instruction sets each kernel's code is compiled for, which are also
// exactly what the CPU must run for the kernel to be taken, asked on every
// call (x86: __builtin_cpu_supports names): SETS(Y) = Y(set) Y(set)... None:
// the kernel is present wherever its family is.
#define QTP_RIPPLE_KERNEL_SETS_Portable(Y)
#define QTP_RIPPLE_KERNEL_SETS_Sse2(Y)
#define QTP_RIPPLE_KERNEL_SETS_Avx2(Y) Y(avx2) Y(fma)
#define QTP_RIPPLE_KERNEL_SETS_Avx512(Y) Y(avx2) Y(fma) Y(avx512f) Y(avx512vl)
#define QTP_RIPPLE_KERNEL_SETS_Neon(Y)
#define QTP_RIPPLE_KERNEL_SETS_Simd128(Y)
// clang-format on

// Every kernel of the table, X(Name, label).
#define QTP_RIPPLE_KERNEL_NAME_LABEL(X, Name, family, flags, label) X(Name, label)
#define QTP_ALL_RIPPLE_KERNELS(X) QTP_RIPPLE_KERNEL_TABLE(QTP_RIPPLE_KERNEL_NAME_LABEL, X)

// The kernels of the CPU family this file is compiled for, X(Name),
// narrowest first.
#define QTP_WHEN_0(...)
#define QTP_WHEN_1(...) __VA_ARGS__
#define QTP_WHEN_OF(flag) QTP_WHEN_##flag
#define QTP_WHEN(flag) QTP_WHEN_OF(flag)
#define QTP_RIPPLE_KERNEL_IF_HERE(X, Name, family, flags, label) QTP_WHEN(QTP_FAMILY_##family)(X(Name))
#define QTP_RIPPLE_KERNELS_HERE(X) QTP_RIPPLE_KERNEL_TABLE(QTP_RIPPLE_KERNEL_IF_HERE, X)

#endif
