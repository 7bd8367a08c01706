# cmake -DSOURCE_DIR=<clone> -DVERSION=<x.y.z> -DLICENSE=<name> -P release.cmake
# Builds and tests every shipping target by its workflow preset, then writes
# under <clone>/dist one archive per platform and SHA256SUMS over them. Each
# archive holds the library, the Smalltalk file-in, LICENSE and a README.txt
# saying which VM it is for, where the library goes, the primitives and their
# Smalltalk signatures and how to file the Smalltalk side in. The libraries
# are packaged as built, less their debug information, after the suite has
# run once more against the stripped file; nothing here depends on install
# rules. cmake/check-archives.cmake checks what the archives hold.
cmake_minimum_required(VERSION 3.25)
set(dist ${SOURCE_DIR}/dist)
set(stage ${SOURCE_DIR}/build/release/stage)
set(filein ${SOURCE_DIR}/smalltalk/QuelvarinTestPlugin.st)
file(REMOVE_RECURSE ${dist} ${stage})
file(MAKE_DIRECTORY ${dist} ${stage})

# preset|library file|strip tool|archive suffix|archive format
set(targets
  "windows|QuelvarinTestPlugin.dll|i686-w64-mingw32-strip|win32.zip|zip"
  "linux-i386|libQuelvarinTestPlugin.so|i686-linux-gnu-strip|linux-i386.tar.gz|gnutar"
  "linux-armhf|libQuelvarinTestPlugin.so|arm-linux-gnueabihf-strip|linux-armhf.tar.gz|gnutar")

set(text_windows "QuelvarinTestPlugin ${VERSION} for a 32-bit Windows Squeak VM

QuelvarinTestPlugin.dll is a 32-bit (PE32, i386) DLL. Put it beside the VM's
executable (the folder that holds the VM's .exe and its other plugin DLLs).
It needs only KERNEL32.dll and msvcrt.dll, which every Windows has.
A 64-bit VM cannot load it.
")
set(text_linux-i386 "QuelvarinTestPlugin ${VERSION} for a 32-bit x86 Linux Squeak VM

libQuelvarinTestPlugin.so is a 32-bit x86 (i386, SSE2) shared library. Put it
in the VM's plugin directory: the one that holds the VM's own plugins (for
example lib/squeak/<version>/ beside the VM). It needs only the C library.
A 64-bit VM cannot load it.
")
set(text_linux-armhf "QuelvarinTestPlugin ${VERSION} for a Raspberry Pi (32-bit ARM) Squeak VM

libQuelvarinTestPlugin.so is a 32-bit ARM hard-float shared library built for
ARMv6 with VFPv2, so it runs on every Raspberry Pi from the Pi 1 and Zero up,
under a 32-bit (armhf) system. Put it in the VM's plugin directory: the one
that holds the VM's own plugins (for example lib/squeak/<version>/ beside the
VM). It needs no other library. A 64-bit (aarch64) VM cannot load it.
")

# The primitive methods' patterns, from the file-in itself: each is the line
# just above its primitive pragma.
file(READ ${filein} source)
string(REGEX MATCHALL "\n[^\n]+\n[ \t]*<primitive: '[A-Za-z0-9]+'" methods "${source}")
include(${SOURCE_DIR}/cmake/QtpExports.cmake)
set(signatures "")
foreach(m ${methods})
  string(REGEX MATCH "\n([^\n]+)\n[ \t]*<primitive: '([A-Za-z0-9]+)'" m "${m}")
  string(APPEND signatures "  ${CMAKE_MATCH_2}: ${QTP_EXPORT_${CMAKE_MATCH_2}_WHAT}\n      ${CMAKE_MATCH_1}\n")
endforeach()
set(text_common "
The Smalltalk side

QuelvarinTestPlugin.st defines the class QuelvarinEffects, whose methods call
the module's primitives. Put it in the image's folder and file it in: evaluate

    FileStream fileIn: 'QuelvarinTestPlugin.st'

in a workspace (or open the file in the File List and choose \"fileIn\"), then

    QuelvarinEffects exampleDots.
    QuelvarinEffects exampleRipples.

The project's tests check the file against the library (every primitive it
names is exported, with as many arguments as the method takes) but have not
run it in a VM.

The primitives, module 'QuelvarinTestPlugin', and the methods that call them

${signatures}
srcBits and dstBits are the bits of two 32-bit-deep Forms of one extent (one
pixel word per pixel, rows one after another) and width is their width. Each
effect paints the destination in place and answers the receiver; a wrong
argument makes the primitive fail, and the method signals it (self
primitiveFailed). Ripples keep their waves in two height buffers that you
make once, zero-filled, with width * height 32-bit floats each (Bitmap new:
width * height), keep between frames and pass in the same order every time.
QuelvarinEffects' methods in the category 'forms' do all of this for Forms.

Version ${VERSION}. License: ${LICENSE} (see LICENSE).
Built from the QuelvarinTestPlugin sources of the same version; their
README.md tells how to build and test the module and try its effects.
")

set(archives "")
foreach(t ${targets})
  string(REPLACE "|" ";" t "${t}")
  list(GET t 0 preset)
  list(GET t 1 lib)
  list(GET t 2 strip)
  list(GET t 3 suffix)
  list(GET t 4 format)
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
  # The suite once more, against the very file that ships.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env QTP_PLUGIN=${stage}/${folder}/${lib}
                          ctest --test-dir ${SOURCE_DIR}/build/${preset} -R "^qtp_tests$" --output-on-failure
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "release: the suite failed on the stripped ${preset}/${lib}")
  endif()
  file(WRITE ${stage}/${folder}/README.txt "${text_${preset}}${text_common}")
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
if(NOT EXISTS ${SOURCE_DIR}/web/node_modules/playwright-core)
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
foreach(f index.html host.js vm.js slot-module.js defaults.js host.d.ts QuelvarinTestPlugin-simd.wasm
          QuelvarinTestPlugin-scalar.wasm)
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
