# Cross-build for 32-bit x86 Linux with Debian's i686-linux-gnu cross
# compiler. The kernel runs i386 programs, so the tests run natively, started
# through the cross sysroot's own loader and libraries: no i386 packages of
# the build machine are needed.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(QTP_SYSROOT /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH ${QTP_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QTP_SYSROOT}/lib/ld-linux.so.2 --library-path ${QTP_SYSROOT}/lib)

# SSE2 arithmetic, never x87 (the i386 default): x87's extended precision
# would round the effects' double-precision steps differently from the other
# builds.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
# The compiler's runtimes go into the module and the tests statically, so a
# VM machine needs nothing beyond the C library and its math library.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
