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

// WebAssembly compiled for SIMD128 (the wasm build's SIMD module): its
// two-doubles-a-vector ripple kernel takes SSE2's place.
#if defined(__wasm_simd128__)
#define QTP_WASM_SIMD128 1
#else
#define QTP_WASM_SIMD128 0
#endif

// QTP_BEGIN_TARGET("avx2") ... QTP_END_TARGET(): every function defined
// between them, templates instantiated there included, is compiled for
// those instruction sets; everything defined before the begin is not.
#define QTP_PRAGMA(x) _Pragma(#x)
#if defined(__clang__)
#define QTP_BEGIN_TARGET(sets) QTP_PRAGMA(clang attribute push(__attribute__((target(sets))), apply_to = function))
#define QTP_END_TARGET() QTP_PRAGMA(clang attribute pop)
#else
#define QTP_BEGIN_TARGET(sets) QTP_PRAGMA(GCC push_options) QTP_PRAGMA(GCC target(sets))
#define QTP_END_TARGET() QTP_PRAGMA(GCC pop_options)
#endif

#endif
