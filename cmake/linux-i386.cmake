# Cross-build for 32-bit x86 Linux with Debian's i686-linux-gnu cross
# compiler. The kernel runs i386 programs, so the tests run natively, started
# through the cross sysroot's own loader and libraries: no i386 packages of
# the build machine are needed.
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
qtp_cross_target(Linux i686 i686-linux-gnu- /usr/i686-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QTP_SYSROOT}/lib/ld-linux.so.2 --library-path ${QTP_SYSROOT}/lib)
# So the build also has the module's variants and, where Debian's i386
# Google Benchmark is installed (libbenchmark-dev:i386), the benchmarks,
# which run on this machine's own i386 loader and libraries.
set(QTP_RUNS_ON_BUILD_MACHINE ON)
set(QTP_I386_LIBRARY_DIR /usr/lib/i386-linux-gnu)

# SSE2 arithmetic, never x87 (the i386 default): x87's extended precision
# would round the effects' double-precision steps differently from the other
# builds. The compiler's runtimes go into the module and the tests
# statically, so a VM machine needs nothing beyond the C library.
qtp_cross_flags("-msse2 -mfpmath=sse" "-static-libgcc -static-libstdc++")
