# cmake -DSOURCE_DIR=<clone> -DVERSION=<x.y.z> -DLICENSE=<name> -P release.cmake
# Builds and tests every shipping target by its workflow preset, then writes
# under <clone>/dist one archive per platform and SHA256SUMS over them. Each
# archive holds the library, the Smalltalk file-in, LICENSE and a README.txt
# (from cmake/archive-README.txt.in) saying which VMs take it and how to tell
# a VM's word size, where the library goes, how to load the Smalltalk side,
# a first call to try, the primitives and when they fail (the text of
# smalltalk/failure-rules.txt). The libraries are packaged as built, less
# their debug information, after the suite has run once more against the
# stripped file; nothing here depends on install rules.
# cmake/check-archives.cmake checks what the archives hold.
cmake_minimum_required(VERSION 3.25)
set(dist ${SOURCE_DIR}/dist)
set(stage ${SOURCE_DIR}/build/release/stage)
set(filein ${SOURCE_DIR}/smalltalk/QuelvarinTestPlugin.st)
file(REMOVE_RECURSE ${dist} ${stage})
file(MAKE_DIRECTORY ${dist} ${stage})

# What each archive is for: preset|library file|strip tool|archive suffix|
# archive format|word size|the platform the VMs run on|the file's kind. The first build is the native one, whose answers the web page's tests
# compare with.
set(targets
  "default|libQuelvarinTestPlugin.so|strip|linux-x86_64.tar.gz|gnutar|8|x86_64 Linux|a 64-bit x86_64 (ELF64 x86-64) shared library"
  "windows|QuelvarinTestPlugin.dll|i686-w64-mingw32-strip|win32.zip|zip|4|Windows|a 32-bit (PE32, i386, SSE2) DLL"
  "windows-x64|QuelvarinTestPlugin.dll|x86_64-w64-mingw32-strip|win64.zip|zip|8|Windows (x64)|a 64-bit (PE32+, x64) DLL"
  "linux-i386|libQuelvarinTestPlugin.so|i686-linux-gnu-strip|linux-i386.tar.gz|gnutar|4|x86 Linux|a 32-bit x86 (ELF32 i386, SSE2) shared library"
  "linux-armhf|libQuelvarinTestPlugin.so|arm-linux-gnueabihf-strip|linux-armhf.tar.gz|gnutar|4|the Raspberry Pi (32-bit ARM Linux, armhf)|a 32-bit ARM hard-float (ELF32 ARM) shared library built for ARMv6 with VFPv2, so it runs on every Raspberry Pi from the Pi 1 and Zero up under a 32-bit (armhf) system"
  "linux-aarch64|libQuelvarinTestPlugin.so|aarch64-linux-gnu-strip|linux-aarch64.tar.gz|gnutar|8|64-bit ARM Linux (aarch64)|a 64-bit ARM (ELF64 AArch64) shared library, for 64-bit Raspberry Pi OS on the Pi 3, 4 and 5 and other aarch64 Linux systems")

# The archives by word size, for each README.txt's pointer to the others.
set(archives_4 "")
set(archives_8 "")
foreach(t ${targets})
  string(REPLACE "|" ";" t "${t}")
  list(GET t 3 suffix)
  list(GET t 5 bytes)
  list(APPEND archives_${bytes} "QuelvarinTestPlugin-${VERSION}-${suffix}")
endforeach()
list(JOIN archives_4 "\n    " archives_4)
list(JOIN archives_8 "\n    " archives_8)

# The primitive methods' patterns, from the file-in itself: each is the line
# just above its primitive pragma.
file(READ ${filein} source)
string(REGEX MATCHALL "\n[^\n]+\n[ \t]*<primitive: '[A-Za-z0-9]+'" methods "${source}")
include(${SOURCE_DIR}/cmake/QtpExports.cmake)
set(SIGNATURES "")
foreach(m ${methods})
  string(REGEX MATCH "\n([^\n]+)\n[ \t]*<primitive: '([A-Za-z0-9]+)'" m "${m}")
  string(APPEND SIGNATURES "  ${CMAKE_MATCH_2}: ${QTP_EXPORT_${CMAKE_MATCH_2}_WHAT}\n      ${CMAKE_MATCH_1}\n")
endforeach()
file(READ ${SOURCE_DIR}/cmake/archive-README.txt.in readme_template)
# The failure rules, as docs/smalltalk.md and the file-in state them too.
include(${SOURCE_DIR}/cmake/QtpFailureRules.cmake)
qtp_failure_rules_for_readme(FAILURE_RULES)

set(archives "")
foreach(t ${targets})
  string(REPLACE "|" ";" t "${t}")
  list(GET t 0 preset)
  list(GET t 1 lib)
  list(GET t 2 strip)
  list(GET t 3 suffix)
  list(GET t 4 format)
  list(GET t 5 WORD_SIZE)
  list(GET t 6 PLATFORM)
  list(GET t 7 KIND)
  message(STATUS "release: building and testing ${preset}")
  execute_process(COMMAND ${CMAKE_COMMAND} --workflow --preset ${preset} --fresh
                  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "release: the ${preset} workflow failed")
  endif()
  set(name QuelvarinTestPlugin-${VERSION}-${suffix})
  string(REGEX REPLACE "\\.(zip|tar\\.gz)$" "" folder ${name})
  file(MAKE_DIRECTORY ${stage}/${folder})
  execute_process(COMMAND ${strip} --strip-debug -o ${stage}/${folder}/${lib}
                          ${SOURCE_DIR}/build/${preset}/bin/${lib} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "release: ${strip} failed on ${preset}/${lib}")
  endif()
  # The suite once more, against the very file that ships: natively the
  # suite's executable itself (ctest knows its cases one by one there), in
  # cross builds its one ctest test, which runs it under the emulator.
  if(preset STREQUAL "default")
    set(suite ${SOURCE_DIR}/build/${preset}/bin/qtp_tests)
  else()
    set(suite ctest --test-dir ${SOURCE_DIR}/build/${preset} -R "^qtp_tests$" --output-on-failure --no-tests=error)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env QTP_PLUGIN=${stage}/${folder}/${lib} ${suite} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "release: the suite failed on the stripped ${preset}/${lib}")
  endif()
  # The README.txt: what this file is, which VMs take it, where it goes.
  set(LIBRARY ${lib})
  if(WORD_SIZE EQUAL 8)
    set(BITS 64)
    set(OTHER_BITS 32)
    set(OTHER_SIZE 4)
    set(OTHER_ARCHIVES ${archives_4})
  else()
    set(BITS 32)
    set(OTHER_BITS 64)
    set(OTHER_SIZE 8)
    set(OTHER_ARCHIVES ${archives_8})
  endif()
  if(lib MATCHES "\\.dll$")
    set(PLUGIN_FILES "*Plugin*.dll")
    set(NEEDS "It needs only KERNEL32.dll and msvcrt.dll, which every Windows has.")
  else()
    set(PLUGIN_FILES "*Plugin*.so*")
    set(NEEDS "It needs only the C library (and its math library).")
  endif()
  string(CONFIGURE "${readme_template}" readme @ONLY)
  file(WRITE ${stage}/${folder}/README.txt "${readme}")
  file(COPY ${SOURCE_DIR}/LICENSE ${filein} DESTINATION ${stage}/${folder})
  if(format STREQUAL "zip")
    set(mode cf)
  else()
    set(mode czf)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar ${mode} ${dist}/${name} --format=${format}
                          --mtime=2000-01-01 ${folder}
                  WORKING_DIRECTORY ${stage} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "release: could not write ${name}")
  endif()
  list(APPEND archives ${name})
endforeach()

# The web page: both wasm modules, the JavaScript host and the page with
# them embedded, built and tested by the wasm workflow. Its tests compare with
# the linux-i386 build's qtp-web-cases (a 32-bit VM's answers) and drive
# chromium through web/'s playwright-core, so both are made first where
# missing.
if(NOT EXISTS ${SOURCE_DIR}/build/linux-i386/CMakeCache.txt)
  execute_process(COMMAND ${CMAKE_COMMAND} --preset linux-i386 WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE rc)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${SOURCE_DIR}/build/linux-i386 --target qtp-web-cases
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "release: could not build the linux-i386 preset's qtp-web-cases")
endif()
# (npm ci again whenever the lock file is newer than what node_modules holds.)
if(NOT EXISTS ${SOURCE_DIR}/web/node_modules/.package-lock.json
   OR ${SOURCE_DIR}/web/package-lock.json IS_NEWER_THAN ${SOURCE_DIR}/web/node_modules/.package-lock.json)
  execute_process(COMMAND npm ci --no-audit --no-fund WORKING_DIRECTORY ${SOURCE_DIR}/web RESULT_VARIABLE rc)
endif()
message(STATUS "release: building and testing wasm")
execute_process(COMMAND ${CMAKE_COMMAND} --workflow --preset wasm --fresh WORKING_DIRECTORY ${SOURCE_DIR}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "release: the wasm workflow failed")
endif()
set(folder QuelvarinTestPlugin-${VERSION}-web)
file(MAKE_DIRECTORY ${stage}/${folder})
# package.json maps effects.js's #module-file import, which node needs to
# read the modules from disk.
foreach(f index.html effects.js host.js slot-module.js defaults.js module-file.js module-file-node.js package.json
          effects.d.ts QuelvarinTestPlugin-simd.wasm QuelvarinTestPlugin-scalar.wasm)
  file(COPY_FILE ${SOURCE_DIR}/build/wasm/web/${f} ${stage}/${folder}/${f})
endforeach()
file(READ ${SOURCE_DIR}/web/README.txt.in text)
string(CONFIGURE "${text}" text @ONLY)
file(WRITE ${stage}/${folder}/README.txt "${text}")
if(EXISTS ${SOURCE_DIR}/LICENSE)
  file(COPY_FILE ${SOURCE_DIR}/LICENSE ${stage}/${folder}/LICENSE)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${dist}/${folder}.zip --format=zip --mtime=2000-01-01 ${folder}
                WORKING_DIRECTORY ${stage} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "release: could not write ${folder}.zip")
endif()
list(APPEND archives ${folder}.zip)
# The npm package, packed from the wasm build's files (never published).
execute_process(COMMAND npm pack --silent --pack-destination ${dist} WORKING_DIRECTORY ${SOURCE_DIR}/build/wasm/web
                RESULT_VARIABLE rc OUTPUT_VARIABLE tarball OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "release: npm pack failed")
endif()
list(APPEND archives ${tarball})

set(sums "")
foreach(name ${archives})
  file(SHA256 ${dist}/${name} sum)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE ${dist}/SHA256SUMS "${sums}")
message(STATUS "release: wrote ${dist}:\n${sums}")
