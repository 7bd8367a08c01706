# The one test of a suite whose test hangs: ctest must end it at its
# timeout, and with it everything it started (check.sh looks).
add_test(hang "/bin/sh" "hang.sh" "pids")
set_tests_properties(hang PROPERTIES TIMEOUT 3)
