#!/usr/bin/env bash
# Runs a command on the current display with one window manager for all of it. Test programs
# start their own only when none runs; several starting and ending theirs on one shared display
# pull the manager from under each other's windows (X errors on missing atoms).
set -u
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done
sleep 0.3  # it claims the display before it has finished starting
"$@"
status=$?
kill "${wm}" 2>/dev/null
wait "${wm}" 2>/dev/null
exit "${status}"
