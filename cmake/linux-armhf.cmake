# Cross-build for 32-bit ARM Linux, hard-float (the Raspberry Pi's), with
# Debian's arm-linux-gnueabihf cross compiler; the tests run under qemu-arm
# with the cross sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(QTP_SYSROOT /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH ${QTP_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# qemu emulates its newest CPU: the sysroot's C library is Debian's, built for
# ARMv7; the module's own code is held to ARMv6 by a test of its attributes.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L ${QTP_SYSROOT})

# Every Pi: ARMv6 with VFPv2, hard-float calls, ARM state. Debian's compiler
# defaults to ARMv7 and Thumb-2. The thread pointer is read from its CP15
# register (every Pi's ARM1176 has it) rather than through a C library
# helper, which Debian builds for ARMv7.
set(CMAKE_C_FLAGS_INIT "-march=armv6 -mfpu=vfp -mfloat-abi=hard -marm -mtp=cp15")
set(CMAKE_CXX_FLAGS_INIT "-march=armv6 -mfpu=vfp -mfloat-abi=hard -marm -mtp=cp15")
# The compiler's runtimes go into the module and the tests statically, so a
# VM machine needs nothing beyond the C library and its math library.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
