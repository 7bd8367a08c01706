// How a kernel's code is compiled for the instruction sets its row of the
// kernel table names (cmake/QtpKernels.cmake, which writes
// ripple_kernel_table.h), and how the CPU is asked whether it runs them.
#ifndef QTP_EFFECTS_TARGET_H
#define QTP_EFFECTS_TARGET_H

#include "ripple_kernel_table.h"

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
// list.
#define QTP_CPU_SUPPORTS(set) &&__builtin_cpu_supports(#set)
#define QTP_CPU_RUNS(list) (true list(QTP_CPU_SUPPORTS))

#endif
