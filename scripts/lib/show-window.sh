#!/usr/bin/env bash
# Runs the program, waits until its window shows what the caller expects and has stopped
# changing, saves a screenshot of the window, and keeps the program running until it ends or
# Ctrl-C.
#   show-window.sh WATCHER PROGRAM SCREENSHOT WATCH-ARGUMENTS...
# WATCH-ARGUMENTS (options, the window title, expectations) go to the window watcher,
# quarle-window-watch.
set -uo pipefail
watcher=$1
program=$2
screenshot=$3
shift 3
timeout=60

"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; exit 130' INT TERM

window=$("$watcher" --timeout "$timeout" --while-running "$pid" "$@")
watched=$?
if [[ -n $window ]] && import -window "$window" "$screenshot" 2>/dev/null; then
  if ((watched == 0)); then
    echo "The window is up. Screenshot: $screenshot"
  else
    echo "The page did not settle within $timeout s. Screenshot as it is: $screenshot"
  fi
  echo "Press Ctrl-C to stop."
elif kill -0 "$pid" 2>/dev/null; then
  echo "The window did not show within $timeout s." >&2
fi
wait "$pid"
