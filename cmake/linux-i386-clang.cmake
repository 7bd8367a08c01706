# The 32-bit x86 Linux build compiled by clang (--target=i686-linux-gnu), for
# the sanitizers and libFuzzer on the 32-bit interface: clang ships their
# i386 runtimes (libclang-rt-14-dev), GCC's i686 cross compiler does not. It
# takes the headers and libraries of Debian's i686-linux-gnu cross toolchain,
# as the linux-i386 build does. Its programs run as they are (the x86-64
# kernel runs i386 programs, and ASan must own the process's layout from
# its start, which the loader started by hand would not give it).
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
qtp_cross_target(Linux i686 i686-linux-gnu- /usr/i686-linux-gnu)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET i686-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET i686-linux-gnu)
set(QTP_RUNS_ON_BUILD_MACHINE ON)

# SSE2 arithmetic, never x87, and the compiler's runtimes linked in, as in the
# linux-i386 build: the programs need only this machine's i386 C library
# (libc6:i386).
qtp_cross_flags("-msse2 -mfpmath=sse" "-static-libgcc -static-libstdc++")
