# Cross-build for 64-bit Windows (x64) with MinGW-w64 (posix threads variant,
# whose C++ runtime has std::mutex for GoogleTest); tests run under wine,
# which runs x64 programs in a 64-bit (win64) prefix.
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
qtp_cross_target(Windows x86_64 x86_64-w64-mingw32- /usr/x86_64-w64-mingw32 -posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh --win64)

# No compiler runtime DLL beside the plugin or the tests (x86-64 computes
# with SSE2 already).
qtp_cross_flags("" "-static -static-libgcc -static-libstdc++")
