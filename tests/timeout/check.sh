#!/bin/sh
# check.sh <ctest> <work folder>
# Runs the suite of one hanging test (hang.sh, beside this file) with ctest
# and checks that when ctest ends it at its timeout, no process the test
# started is left running: ctest kills the test's whole tree of processes
# (by their parents), so a hung renderer, browser or emulator goes with it.
set -u
ctest=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
cp "$here/CTestTestfile.cmake" "$here/hang.sh" "$work/"
"$ctest" --test-dir "$work" >"$work/ctest.log" 2>&1
# A killed process is gone, or a zombie until its new parent reaps it.
running() {
  [ -r "/proc/$1/stat" ] && [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" != Z ]
}
started=0
left=""
for pid in $(cat "$work/pids" 2>/dev/null); do
  started=$((started + 1))
  if running "$pid"; then
    ps -o pid=,ppid=,pgid=,args= -p "$pid" >&2
    kill -KILL "$pid" 2>/dev/null
    left="$left $pid"
  fi
done
if ! grep -q 'Timeout' "$work/ctest.log"; then
  echo "the hanging test did not end at its timeout:" >&2
  cat "$work/ctest.log" >&2
  exit 1
fi
if [ "$started" -ne 4 ]; then
  echo "the hanging test started $started of its 4 processes before its timeout" >&2
  exit 1
fi
if [ -n "$left" ]; then
  echo "left running after the timeout (above, now killed):$left" >&2
  exit 1
fi
echo "ctest ended the hanging test at its timeout, and its $started processes with it"
