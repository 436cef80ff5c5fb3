#!/usr/bin/env bash
# Installs what the program needs, builds the release program and runs it.
#
#   ./scripts/run.sh           the program, on this desktop or, without one, on a private display
#   ./scripts/run.sh --demo    the same inside a sealed network where the cloud host is a local
#                              demo of the hosted web application (no internet needed)
#
# Without a display the program runs on a private Xvfb display with a private session bus; a
# screenshot of the window is saved in the build folder once the page has settled: in the demo
# the hosted demo page, otherwise the start page's hand-over or its failure message. Ctrl-C
# ends it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh

demo=
case ${1:-} in
  "") ;;
  --demo) demo=1 ;;
  *)
    echo "usage: $0 [--demo]" >&2
    exit 2
    ;;
esac

quarle_install_packages "${QUARLE_BUILD_PACKAGES[@]}" "${QUARLE_RUN_PACKAGES[@]}"

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=(quarle-cloud quarle-window-watch)
[[ -z $demo ]] || targets+=(quarle-test-host)
cmake --build "$build" --target "${targets[@]}" -j "$(nproc)"

program=$PWD/$build/quarle-cloud
screenshot=$PWD/$build/screenshot.png
watcher=$PWD/$build/tests/harness/quarle-window-watch

if [[ -n $demo ]]; then
  cloud_host=$(sed -n 's/^QUARLE_CLOUD_HOST:STRING=//p' "$build/CMakeCache.txt")
  keep=()
  [[ -z ${DISPLAY:-} ]] || keep=(--keep-display)
  echo "Demo: $cloud_host is served from tests/demo inside a sealed network."
  exec tests/harness/sealed-run --host "$cloud_host" "${keep[@]}" -- \
    scripts/lib/demo-inside.sh "$cloud_host" "$PWD/$build/tests/harness/quarle-test-host" \
    "$PWD/tests/demo" "$watcher" "$program" "$screenshot"
fi

if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
  exec "$program"
fi

# No display: a private X server and session bus for this run only.
xvfb_log=$(mktemp)
Xvfb -displayfd 4 -nolisten tcp -screen 0 1600x1000x24 4>"$xvfb_log.fd" >"$xvfb_log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -f "$xvfb_log" "$xvfb_log.fd"' EXIT
for _ in $(seq 100); do
  [[ -s $xvfb_log.fd ]] && break
  sleep 0.1
done
[[ -s $xvfb_log.fd ]] || { cat "$xvfb_log" >&2; echo "Xvfb did not start" >&2; exit 1; }
display=$(tr -d '\n' <"$xvfb_log.fd")
export DISPLAY=":$display"
echo "No display found: running on a private X server ($DISPLAY) with a private session bus."
# The start page has settled once it shows its failure message (the retry button, in the dark
# or the light palette) or has handed over: the start page, like a blank window, is nearly all
# one colour, a loaded web application is not.
NO_AT_BRIDGE=1 dbus-run-session --dbus-daemon="$PWD/scripts/lib/quiet-dbus-daemon" -- \
  scripts/lib/show-window.sh "$watcher" "$program" "$screenshot" \
  "Quarle Cloud" 3ecf8e/60 0d7d58/60 mixed
