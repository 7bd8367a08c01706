#!/bin/sh
# check.sh <ctest> <work folder> [<emulator>... <hanging program>]
# Runs a suite of one hanging test with ctest and checks that when ctest
# ends it at its timeout, no process the test started is left running:
# ctest kills the test's whole tree of processes (by their parents), so a
# hung renderer, browser or emulator goes with it.
# With no program, the test is hang.sh (beside this file), which starts
# descendants of each kind and writes their pids. With one, the test is
# that program run through the emulator given before it (wine-run.sh, qemu),
# as a cross build's tests run; it creates a file when it has started, and
# afterwards no process may be running it.
set -u
ctest=$1
work=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
if [ $# -eq 0 ]; then
  cp "$here/CTestTestfile.cmake" "$here/hang.sh" "$work/"
else
  for program; do :; done
  # An emulator's first start can take long (wine makes its prefix), and a
  # timeout must not end that halfway: the program runs once to its end
  # first, and the hanging run then starts in seconds.
  if ! "$@" --exit; then
    echo "$1 could not run $program" >&2
    exit 1
  fi
  {
    printf 'add_test(hang'
    for arg; do printf ' "%s"' "$arg"; done
    printf ' "%s")\n' "$work/started"
    printf 'set_tests_properties(hang PROPERTIES TIMEOUT 10)\n'
  } >"$work/CTestTestfile.cmake"
fi
"$ctest" --test-dir "$work" >"$work/ctest.log" 2>&1

# A killed process is gone, or a zombie until its new parent reaps it.
running() {
  [ -r "/proc/$1/stat" ] && [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" != Z ]
}
started=0
left=""
if [ $# -eq 0 ]; then
  for pid in $(cat "$work/pids" 2>/dev/null); do
    started=$((started + 1))
    if running "$pid"; then left="$left $pid"; fi
  done
else
  [ -e "$work/started" ] && started=1
  for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    [ "$pid" = $$ ] && continue
    if { tr '\0' '\n' <"$dir/cmdline"; } 2>/dev/null | grep -qxF "$program" && running "$pid"; then
      left="$left $pid"
    fi
  done
fi
for pid in $left; do
  ps -o pid=,ppid=,pgid=,args= -p "$pid" >&2
  kill -KILL "$pid" 2>/dev/null
done

if ! grep -q 'Timeout' "$work/ctest.log"; then
  echo "the hanging test did not end at its timeout:" >&2
  cat "$work/ctest.log" >&2
  exit 1
fi
if [ $# -eq 0 ] && [ "$started" -ne 4 ]; then
  echo "the hanging test started $started of its 4 processes before its timeout" >&2
  exit 1
fi
if [ -n "$left" ]; then
  echo "left running after the timeout (above, now killed):$left" >&2
  exit 1
fi
if [ $# -gt 0 ] && [ "$started" -eq 0 ]; then
  # Nothing to see: the emulator did not even start the program in time.
  echo "skipped: $program did not start within its timeout of 10 s"
  exit 77
fi
if [ $# -eq 0 ]; then
  echo "ctest ended the hanging test at its timeout, and its $started processes with it"
else
  echo "ctest ended $program, run as $1, at its timeout"
fi
