// Which CPU family a build is for, where that decides which kernels exist.
#ifndef QTP_EFFECTS_TARGET_H
#define QTP_EFFECTS_TARGET_H

// x86 CPUs, the ones the vector kernels are written for; every other target
// compiles none of them.
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define QTP_X86 1
#else
#define QTP_X86 0
#endif
// The AVX-512 kernel is built for 64-bit x86 only: the 32-bit builds are
// not measured with it (their benchmarks do not run), so it earns no place.
#if defined(__x86_64__) || defined(_M_X64)
#define QTP_X86_64 1
#else
#define QTP_X86_64 0
#endif

// 64-bit ARM, whose Advanced SIMD (NEON) every CPU has: its
// two-doubles-a-vector ripple kernel takes SSE2's place.
#if defined(__aarch64__)
#define QTP_AARCH64 1
#else
#define QTP_AARCH64 0
#endif

// WebAssembly compiled for SIMD128 (the wasm build's SIMD module): its
// two-doubles-a-vector ripple kernel takes SSE2's place.
#if defined(__wasm_simd128__)
#define QTP_WASM_SIMD128 1
#else
#define QTP_WASM_SIMD128 0
#endif

// QTP_BEGIN_TARGET(QTP_TARGET_SETS(QTP_AVX2_SETS)) ... QTP_END_TARGET():
// every function defined between them, templates instantiated there
// included, is compiled for those instruction sets; everything defined
// before the begin is not.
#define QTP_PRAGMA(x) _Pragma(#x)
#if defined(__clang__)
#define QTP_BEGIN_TARGET(sets) QTP_PRAGMA(clang attribute push(__attribute__((target(sets))), apply_to = function))
#define QTP_END_TARGET() QTP_PRAGMA(clang attribute pop)
#else
#define QTP_BEGIN_TARGET(sets) QTP_PRAGMA(GCC push_options) QTP_PRAGMA(GCC target(sets))
#define QTP_END_TARGET() QTP_PRAGMA(GCC pop_options)
#endif

// The instruction sets each vector kernel is compiled for, which are also
// exactly what the CPU must have for it to run: one list serves both, as
// LIST(X) = X(set) X(set)... Code compiled for a list may use any of its
// sets (the compiler picks VL encodings of 256-bit operations once VL is
// on), so the CPU must have them all; the AVX-512 rows need no DQ or BW.
#define QTP_AVX2_SETS(X) X(avx2)
#define QTP_AVX512_SETS(X) X(avx2) X(avx512f) X(avx512vl)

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
// registers they use), as libgcc read it from the CPU.
#define QTP_CPU_SUPPORTS(set) &&__builtin_cpu_supports(#set)
#define QTP_CPU_RUNS(list) (true list(QTP_CPU_SUPPORTS))

#endif
