#!/usr/bin/env bash
# Inside the demo's sealed network: the demo host serves the hosted web application as the
# cloud host, then the program runs beside it.
#   demo-inside.sh TEST_HOST DEMO_DIR COMMAND ARGS...
set -uo pipefail
test_host=$1
demo_dir=$2
shift 2

log=$(mktemp)
"$test_host" "$demo_dir" >"$log" 2>&1 &
host=$!
trap 'kill "$host" 2>/dev/null' EXIT
for _ in $(seq 100); do
  grep -q 'serving' "$log" && break
  kill -0 "$host" 2>/dev/null || { cat "$log" >&2; exit 1; }
  sleep 0.1
done
"$@"
