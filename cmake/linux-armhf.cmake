# Cross-build for 32-bit ARM Linux, hard-float (the Raspberry Pi's), with
# Debian's arm-linux-gnueabihf cross compiler; the tests run under qemu-arm
# with the cross sysroot.
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
qtp_cross_target(Linux arm arm-linux-gnueabihf- /usr/arm-linux-gnueabihf)
# qemu emulates its newest CPU: the sysroot's C library is Debian's, built for
# ARMv7; the module's own code is held to ARMv6 by a test of its attributes.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L ${QTP_SYSROOT})

# Every Pi: ARMv6 with VFPv2, hard-float calls, ARM state. Debian's compiler
# defaults to ARMv7 and Thumb-2. The thread pointer is read from its CP15
# register (every Pi's ARM1176 has it) rather than through a C library
# helper, which Debian builds for ARMv7. The compiler's runtimes go into the
# tests statically; the module links none of them.
qtp_cross_flags("-march=armv6 -mfpu=vfp -mfloat-abi=hard -marm -mtp=cp15" "-static-libgcc -static-libstdc++")
