# What the cross toolchain files share. Included by each of them, so it is
# read again wherever CMake reads the toolchain (try_compile included).

# qtp_cross_target(<system> <processor> <compiler prefix> <sysroot> [<suffix>])
# The target, its GNU compilers (<prefix>gcc<suffix>, <prefix>g++<suffix>) and
# the sysroot they come with, searched for the target's libraries, headers
# and packages but never for programs, which run on the build machine.
macro(qtp_cross_target system processor prefix sysroot)
  set(CMAKE_SYSTEM_NAME ${system})
  set(CMAKE_SYSTEM_PROCESSOR ${processor})
  set(CMAKE_C_COMPILER ${prefix}gcc${ARGN})
  set(CMAKE_CXX_COMPILER ${prefix}g++${ARGN})
  set(QTP_SYSROOT ${sysroot})
  set(CMAKE_FIND_ROOT_PATH ${sysroot})
  set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
endmacro()

# qtp_cross_flags(<compile flags> <link flags>)
# The flags every C and C++ compile of the target gets, and those of every
# link: shared libraries, modules and executables alike.
macro(qtp_cross_flags compile link)
  set(CMAKE_C_FLAGS_INIT "${compile}")
  set(CMAKE_CXX_FLAGS_INIT "${compile}")
  set(CMAKE_SHARED_LINKER_FLAGS_INIT "${link}")
  set(CMAKE_MODULE_LINKER_FLAGS_INIT "${link}")
  set(CMAKE_EXE_LINKER_FLAGS_INIT "${link}")
endmacro()
