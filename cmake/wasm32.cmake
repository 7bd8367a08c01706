# Build for WebAssembly (wasm32) with Debian's clang and wasm-ld. The module
# is a wasm module that a JavaScript host instantiates (web/host.js); it
# links no C library (bulk memory makes memcpy and memset instructions) and
# imports nothing. The wasi target only names the ABI.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# A try-compile has no main to link against the reactor-less module flags.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# What the build reads to take the wasm road (web/CMakeLists.txt).
set(QTP_WASM ON)
