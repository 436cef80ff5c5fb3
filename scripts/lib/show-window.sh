#!/usr/bin/env bash
# Runs the program, waits until its window shows, saves a screenshot of the display, and keeps
# the program running until it ends or Ctrl-C.
#   show-window.sh PROGRAM SCREENSHOT
set -uo pipefail
program=$1
screenshot=$2

"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; exit 130' INT TERM

if timeout 60 xdotool search --sync --onlyvisible --name '^Quarle Cloud$' >/dev/null 2>&1; then
  sleep 3  # let the start page (and, in the demo, the hosted page) paint
  if import -window root "$screenshot" 2>/dev/null; then
    echo "The window is up. Screenshot: $screenshot"
  fi
  echo "Press Ctrl-C to stop."
else
  echo "The window did not show within 60 s." >&2
fi
wait "$pid"
