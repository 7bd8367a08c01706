# Cross-build for 64-bit ARM Linux (aarch64: 64-bit Raspberry Pi OS on the
# Pi 3, 4 and 5, and other ARM64 Linux) with Debian's aarch64-linux-gnu cross
# compiler; the tests run under qemu-aarch64 with the cross sysroot.
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
qtp_cross_target(Linux aarch64 aarch64-linux-gnu- /usr/aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${QTP_SYSROOT})

# The baseline ARMv8-A that every AArch64 CPU runs, Advanced SIMD included.
# The compiler's runtimes go into the module and the tests statically, so a
# VM machine needs nothing beyond the C library.
qtp_cross_flags("-march=armv8-a" "-static-libgcc -static-libstdc++")
