#!/bin/sh
# A test that hangs with descendants of each kind the suite's tests start:
# a child (qtp-render under a render test), a grandchild (Chromium under
# node's test runner under ctest) and a process in a session and process
# group of its own (the browser as playwright starts it). Each one's pid
# goes into the file $1, then the test becomes a sleep of its own: a shell
# left waiting would see its children killed and exit, racing ctest's kill.
pids=$1
sleep 600 &
echo $! >>"$pids"
sh -c 'sleep 600 & echo $! >>"$1"; wait' grandchild "$pids" &
echo $! >>"$pids"
setsid sleep 600 &
echo $! >>"$pids"
exec sleep 600
