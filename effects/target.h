// Which CPU family this file is compiled for, how a kernel's code is compiled
// for the instruction sets its row of the kernel table names
// (effects/ripples/kernels.h), and how the CPU is asked whether it runs them.
#ifndef QTP_EFFECTS_TARGET_H
#define QTP_EFFECTS_TARGET_H

// The CPU families of the kernel table, 1 where this file is compiled for
// that family and 0 elsewhere; `any` is every family. cmake/QtpKernels.cmake
// tells the same families from the target processor.
#define QTP_FAMILY_any 1
#if defined(__x86_64__) || defined(__i386__)
#define QTP_FAMILY_x86 1
#else
#define QTP_FAMILY_x86 0
#endif
#if defined(__x86_64__)
#define QTP_FAMILY_x86_64 1
#else
#define QTP_FAMILY_x86_64 0
#endif
#if defined(__aarch64__)
#define QTP_FAMILY_aarch64 1
#else
#define QTP_FAMILY_aarch64 0
#endif
#if defined(__wasm32__)
#define QTP_FAMILY_wasm32 1
#else
#define QTP_FAMILY_wasm32 0
#endif

// QTP_BEGIN_TARGET(QTP_TARGET_SETS(QTP_RIPPLE_KERNEL_SETS_<Name>)) ...
// QTP_END_TARGET(): every function defined between them, templates
// instantiated there included, is compiled for those instruction sets;
// everything defined before the begin is not. Code compiled for a list may
// use any of its sets (the compiler picks VL encodings of 256-bit
// operations once VL is on), so the CPU must have them all.
#define QTP_PRAGMA(x) _Pragma(#x)
#if defined(__clang__)
#define QTP_BEGIN_TARGET(sets) QTP_PRAGMA(clang attribute push(__attribute__((target(sets))), apply_to = function))
#define QTP_END_TARGET() QTP_PRAGMA(clang attribute pop)
#else
#define QTP_BEGIN_TARGET(sets) QTP_PRAGMA(GCC push_options) QTP_PRAGMA(GCC target(sets))
#define QTP_END_TARGET() QTP_PRAGMA(GCC pop_options)
#endif

// The target string of a list, for QTP_BEGIN_TARGET: "sse2" (which every
// x86 build has) and then each set, joined by commas in the way each
// compiler reads its target strings.
#if defined(__clang__)
#define QTP_NEXT_SET(set) "," #set
#else
#define QTP_NEXT_SET(set) , #set
#endif
#define QTP_TARGET_SETS(list) "sse2" list(QTP_NEXT_SET)

// Whether the CPU runs every set of a list (and the system saves the
// registers they use), as libgcc read it from the CPU; true for an empty
// list. libgcc reads the CPU once, on the first question: no start-up code
// of the module's does it (a Windows module runs none).
#define QTP_CPU_SUPPORTS(set) &&(__builtin_cpu_init(), __builtin_cpu_supports(#set))
#define QTP_CPU_RUNS(list) (true list(QTP_CPU_SUPPORTS))

#endif
