#!/usr/bin/env bash
# Inside the demo's sealed network: the demo host serves the hosted web application as the
# cloud host, then the program runs beside it with a home of its own on the sealed scratch
# space, so that nothing the demo stores outlives it. The screenshot waits for the demo page:
# its assets requested from the host and its panels on screen.
#   demo-inside.sh CLOUD_HOST TEST_HOST DEMO_DIR WATCHER PROGRAM SCREENSHOT
set -uo pipefail
cloud_host=$1
test_host=$2
demo_dir=$3
watcher=$4
program=$5
screenshot=$6

log=$(mktemp)
"$test_host" "$demo_dir" >"$log" 2>&1 &
host=$!
trap 'kill "$host" 2>/dev/null' EXIT
for _ in $(seq 100); do
  grep -q 'serving' "$log" && break
  kill -0 "$host" 2>/dev/null || {
    cat "$log" >&2
    exit 1
  }
  sleep 0.1
done

home=$(mktemp -d)
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share
export XDG_CACHE_HOME=$home/.cache XDG_STATE_HOME=$home/.local/state

# The demo's panel colour, which neither the start page nor a blank window has.
"$(dirname "$0")/show-window.sh" "$watcher" "$program" "$screenshot" \
  --log "$log" --line "GET https://$cloud_host/style.css" --line "GET https://$cloud_host/app.js" \
  "Quarle Cloud" 17221e
