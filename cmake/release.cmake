# cmake -DSOURCE_DIR=<clone> -DVERSION=<x.y.z> -DLICENSE=<name> -P release.cmake
# Builds and tests every shipping target as its workflow preset does, then
# writes under <clone>/dist one archive per platform and SHA256SUMS over
# them. Each archive holds the library, the Smalltalk file-in, LICENSE and a
# README.txt (cmake/QtpArchiveReadme.cmake) saying which VMs take it and how
# to tell a VM's word size, where the library goes, how to load the
# Smalltalk side, a first call to try, the primitives and when they fail.
# The libraries are packaged as built, less their debug information, after
# the suite has run once more against the stripped file; nothing here
# depends on install rules. The archive check (tests/archives/) holds them
# to it.
#
# Every target is built in a folder of the release's own,
# build/release/<preset>, configured afresh each time: a user's
# build/<preset> and its cache (its -D options) are never touched.
cmake_minimum_required(VERSION 3.25)
get_filename_component(cmake_bin ${CMAKE_COMMAND} DIRECTORY)
set(ctest ${cmake_bin}/ctest)
set(dist ${SOURCE_DIR}/dist)
set(builds ${SOURCE_DIR}/build/release)
set(stage ${builds}/stage)
set(filein ${SOURCE_DIR}/smalltalk/QuelvarinTestPlugin.st)
file(REMOVE_RECURSE ${dist} ${stage})
file(MAKE_DIRECTORY ${dist} ${stage})
include(${SOURCE_DIR}/cmake/QtpArchiveReadme.cmake)
qtp_release_targets(targets)

# What a test preset asks of ctest (jobs, timeout, output on failure, its
# environment), following its "inherits", so that a target tested in the
# release's own folder is tested as its workflow tests it.
file(READ ${SOURCE_DIR}/CMakePresets.json presets)
function(qtp_test_preset_settings name args_out env_out)
  set(args "")
  set(env "")
  set(chain ${name})
  set(seen "")
  while(chain)
    list(POP_FRONT chain preset)
    string(JSON count LENGTH "${presets}" testPresets)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON this GET "${presets}" testPresets ${i})
      string(JSON this_name GET "${this}" name)
      if(NOT this_name STREQUAL preset)
        continue()
      endif()
      # The nearest preset's value wins: a setting is taken only once.
      foreach(setting "execution;jobs;--parallel" "execution;timeout;--timeout")
        list(GET setting 0 group)
        list(GET setting 1 key)
        list(GET setting 2 flag)
        string(JSON value ERROR_VARIABLE missing GET "${this}" ${group} ${key})
        # ctest's own CTEST_PARALLEL_LEVEL, when set, stands for the jobs:
        # on a shared machine the one who runs the release says how many.
        if(key STREQUAL "jobs" AND DEFINED ENV{CTEST_PARALLEL_LEVEL})
          continue()
        endif()
        if(NOT missing AND NOT "${flag}" IN_LIST seen)
          list(APPEND args ${flag} ${value})
          list(APPEND seen ${flag})
        endif()
      endforeach()
      string(JSON value ERROR_VARIABLE missing GET "${this}" output outputOnFailure)
      if(NOT missing AND value AND NOT "--output-on-failure" IN_LIST seen)
        list(APPEND args --output-on-failure)
        list(APPEND seen --output-on-failure)
      endif()
      string(JSON environment ERROR_VARIABLE missing GET "${this}" environment)
      if(NOT missing)
        string(JSON n LENGTH "${environment}")
        if(n GREATER 0)
          math(EXPR n "${n} - 1")
          foreach(e RANGE ${n})
            string(JSON variable MEMBER "${environment}" ${e})
            string(JSON value GET "${environment}" ${variable})
            if(NOT "${variable}=" IN_LIST seen)
              list(APPEND env "${variable}=${value}")
              list(APPEND seen "${variable}=")
            endif()
          endforeach()
        endif()
      endif()
      string(JSON parents ERROR_VARIABLE missing GET "${this}" inherits)
      if(NOT missing)
        if(parents MATCHES "^\\[")
          string(JSON n LENGTH "${parents}")
          math(EXPR n "${n} - 1")
          foreach(j RANGE ${n})
            string(JSON parent GET "${parents}" ${j})
            list(APPEND chain ${parent})
          endforeach()
        else()
          list(APPEND chain ${parents})
        endif()
      endif()
    endforeach()
  endwhile()
  set(${args_out} ${args} PARENT_SCOPE)
  set(${env_out} ${env} PARENT_SCOPE)
endfunction()

# Configures, builds and tests `preset` in build/release/<preset>, with the
# extra -D options given.
function(qtp_release_build preset)
  set(dir ${builds}/${preset})
  message(STATUS "release: building and testing ${preset} in ${dir}")
  # A cache of the release's own from an earlier run is dropped, so that
  # every release configures from the presets alone.
  file(REMOVE_RECURSE ${dir}/CMakeCache.txt ${dir}/CMakeFiles)
  execute_process(COMMAND ${CMAKE_COMMAND} --preset ${preset} -B ${dir} ${ARGN}
                  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE rc)
  if(rc EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${dir} RESULT_VARIABLE rc)
  endif()
  if(rc EQUAL 0)
    qtp_test_preset_settings(${preset} args env)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${ctest} --test-dir ${dir} ${args}
                            --no-tests=error RESULT_VARIABLE rc)
  endif()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "release: the ${preset} build or its tests failed (in ${dir})")
  endif()
endfunction()

set(archives "")
foreach(t ${targets})
  qtp_release_target_fields("${t}")
  qtp_release_build(${preset})
  set(name QuelvarinTestPlugin-${VERSION}-${suffix})
  string(REGEX REPLACE "\\.(zip|tar\\.gz)$" "" folder ${name})
  file(MAKE_DIRECTORY ${stage}/${folder})
  execute_process(COMMAND ${strip} --strip-debug -o ${stage}/${folder}/${library}
                          ${builds}/${preset}/bin/${library} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "release: ${strip} failed on ${preset}/${library}")
  endif()
  # The suite once more, against the very file that ships: natively the
  # suite's executable itself (ctest knows its cases one by one there), in
  # cross builds its one ctest test, which runs it under the emulator.
  if(preset STREQUAL "default")
    set(suite ${builds}/${preset}/bin/qtp_tests)
  else()
    set(suite ${ctest} --test-dir ${builds}/${preset} -R "^qtp_tests$" --output-on-failure
              --no-tests=error)
  endif()
  qtp_test_preset_settings(${preset} args env)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} QTP_PLUGIN=${stage}/${folder}/${library} ${suite}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "release: the suite failed on the stripped ${preset}/${library}")
  endif()
  # The libraries it needs, as the shipped file itself lists them.
  execute_process(COMMAND ${ARCHIVE_CHECK} needs ${stage}/${folder}/${library} RESULT_VARIABLE rc
                  OUTPUT_VARIABLE needs OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "release: cannot read what ${preset}/${library} needs")
  endif()
  string(REPLACE "\n" ";" needs "${needs}")
  qtp_archive_readme("${t}" "${targets}" "${needs}" readme)
  file(WRITE ${stage}/${folder}/README.txt "${readme}")
  file(COPY ${SOURCE_DIR}/LICENSE ${filein} DESTINATION ${stage}/${folder})
  if(archive STREQUAL "zip")
    set(mode cf)
  else()
    set(mode czf)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar ${mode} ${dist}/${name} --format=${archive}
                          --mtime=2000-01-01 ${folder}
                  WORKING_DIRECTORY ${stage} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "release: could not write ${name}")
  endif()
  list(APPEND archives ${name})
endforeach()

# The web page: both wasm modules, the JavaScript host and the page with
# them embedded, built and tested as the wasm workflow does. Its tests
# compare with the linux-i386 build's qtp-web-cases (a 32-bit VM's answers),
# the release's own, built above, and drive chromium, firefox-esr and
# WebKit through web/'s locked drivers, which are installed first where
# missing.
# (npm ci again whenever the lock file is newer than what node_modules holds.)
if(NOT EXISTS ${SOURCE_DIR}/web/node_modules/.package-lock.json
   OR ${SOURCE_DIR}/web/package-lock.json IS_NEWER_THAN ${SOURCE_DIR}/web/node_modules/.package-lock.json)
  execute_process(COMMAND npm ci --no-audit --no-fund WORKING_DIRECTORY ${SOURCE_DIR}/web RESULT_VARIABLE rc)
endif()
qtp_release_build(wasm -DQTP_WEB_CASES=${builds}/linux-i386/bin/qtp-web-cases)
set(folder QuelvarinTestPlugin-${VERSION}-web)
file(MAKE_DIRECTORY ${stage}/${folder})
# package.json maps effects.js's #module-file import, which node needs to
# read the modules from disk.
foreach(f index.html effects.js host.js slot-module.js defaults.js arguments.js image-form.js module-file.js module-file-node.js package.json
          effects.d.ts QuelvarinTestPlugin-simd.wasm QuelvarinTestPlugin-scalar.wasm)
  file(COPY_FILE ${builds}/wasm/web/${f} ${stage}/${folder}/${f})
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
execute_process(COMMAND npm pack --silent --pack-destination ${dist} WORKING_DIRECTORY ${builds}/wasm/web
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
