# The longest a test may run, for every ctest run in this build folder: the
# test presets' (execution.timeout of their shared base in
# CMakePresets.json, the one place it is set) is written where ctest reads
# its default when no preset is given, so `ctest --test-dir build/<folder>`
# and the build folders made beside a preset's (cmake --preset X -B dir, as
# the release makes its own) time their tests out alike. A test that needs
# longer sets its own TIMEOUT.
file(READ ${PROJECT_SOURCE_DIR}/CMakePresets.json qtp_presets)
string(JSON qtp_test_presets LENGTH "${qtp_presets}" testPresets)
math(EXPR qtp_last "${qtp_test_presets} - 1")
set(QTP_TEST_TIMEOUT "")
foreach(i RANGE ${qtp_last})
  string(JSON qtp_name GET "${qtp_presets}" testPresets ${i} name)
  if(qtp_name STREQUAL "parallel")
    string(JSON QTP_TEST_TIMEOUT GET "${qtp_presets}" testPresets ${i} execution timeout)
  endif()
endforeach()
if(NOT QTP_TEST_TIMEOUT)
  message(FATAL_ERROR "CMakePresets.json: the test presets' base \"parallel\" sets no execution.timeout")
endif()
# ctest's configuration file in the build folder; its TimeOut is the default.
file(WRITE ${CMAKE_BINARY_DIR}/DartConfiguration.tcl "TimeOut: ${QTP_TEST_TIMEOUT}\n")
unset(qtp_presets)
unset(qtp_test_presets)
unset(qtp_last)
unset(qtp_name)
