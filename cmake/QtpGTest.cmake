# GoogleTest for the suite: the Debian package's sources built with the cross
# compiler in cross builds, the installed libraries natively.
if(CMAKE_CROSSCOMPILING)
  set(QTP_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${QTP_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(QTP_GTEST_LIBS gmock gtest_main)
else()
  find_package(GTest REQUIRED)
  set(QTP_GTEST_LIBS GTest::gmock GTest::gtest_main)
  include(GoogleTest)
endif()

# qtp_add_gtest(<target> SOURCES <file>... [LIBS <library>...] [PREFIX <prefix>])
# A GoogleTest executable linked with gmock and gtest_main, its cases
# registered with ctest by qtp_gtest_tests.
function(qtp_add_gtest target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX" "SOURCES;LIBS")
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LIBS} ${QTP_GTEST_LIBS} qtp_options)
  qtp_gtest_tests(${target} PREFIX "${arg_PREFIX}")
endfunction()

# qtp_gtest_tests(<target> [PREFIX <prefix>] [ENVIRONMENT <variable=value>...]
#                 [FILTER <gtest filter>])
# Registers a GoogleTest executable's cases with ctest, names prefixed with
# <prefix>, run with the environment given (once more under another prefix
# to run them again otherwise), only those the filter passes if one is given. Natively every case is a ctest test of its
# own, a parameterised one by the name its suite's name function gives
# (never with the printed parameter ctest would append). In cross builds
# the executable is one ctest test, run through the emulator: one wine or
# qemu start for all its cases.
function(qtp_gtest_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX;FILTER" "ENVIRONMENT")
  if(CMAKE_CROSSCOMPILING)
    set(filter "")
    if(arg_FILTER)
      set(filter --gtest_filter=${arg_FILTER})
    endif()
    add_test(NAME ${arg_PREFIX}${target} COMMAND ${target} ${filter})
    if(arg_ENVIRONMENT)
      set_tests_properties(${arg_PREFIX}${target} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
  else()
    set(properties "")
    if(arg_FILTER)
      set(properties TEST_FILTER ${arg_FILTER})
    endif()
    if(arg_ENVIRONMENT)
      list(APPEND properties PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
    # Listing the cases runs the executable at build time; CMake's 5 s for
    # that fails the build on a busy machine or under the sanitizers.
    gtest_discover_tests(${target} TEST_PREFIX "${arg_PREFIX}" NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 ${properties})
  endif()
endfunction()
