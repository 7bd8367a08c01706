# Cross-build for 32-bit Windows with MinGW-w64 (posix threads variant, whose
# C++ runtime has std::mutex for GoogleTest); tests run under wine.
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
qtp_cross_target(Windows i686 i686-w64-mingw32- /usr/i686-w64-mingw32 -posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
# wine, through a wrapper that creates the wine prefix once before any test
# uses it.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)

# SSE2 arithmetic, never x87: x87's extended precision would round the
# effects' double-precision steps differently from the 64-bit build. No
# compiler runtime DLL beside the plugin or the tests.
qtp_cross_flags("-msse2 -mfpmath=sse" "-static -static-libgcc -static-libstdc++")
