#!/usr/bin/env bash
# Runs one fuzz target on its seed corpus and prints one summary line: executions, coverage
# (edges) and crashes. New inputs go to a working corpus in the build folder, crashes to its
# artifacts folder; the committed seeds are only read. Exit status 1 when the target crashed.
#
#   scripts/lib/fuzz-target.sh BUILD_DIR NAME LIBFUZZER_OPTION...
#   e.g. scripts/lib/fuzz-target.sh build/fuzz url -max_total_time=5
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:?usage: fuzz-target.sh BUILD_DIR NAME OPTION...}
name=${2:?usage: fuzz-target.sh BUILD_DIR NAME OPTION...}
shift 2

binary=$build/fuzz/${name}_fuzz
work=$build/fuzz-work/$name
mkdir -p "$work/corpus" "$work/artifacts"
dict=()
[[ -f $root/fuzz/dict/$name.dict ]] && dict=(-dict="$root/fuzz/dict/$name.dict")

# JavaScriptCore keeps malloc'd caches from one input to the next, which makes libFuzzer scan
# the whole heap for leaks after every input of the result-script target (a hundred inputs a
# second): there the leak check runs once, at exit, instead.
per_input=()
[[ $name == result_script ]] && per_input=(-detect_leaks=0)

log=$work/last-run.log
before=$(find "$work/artifacts" -type f | wc -l)
# UBSan findings stop the run like ASan's; leaks are reported as crashes too, except those inside
# the toolkit libraries (JavaScriptCore keeps its per-process data).
symbolizer=$(command -v llvm-symbolizer-19 || command -v llvm-symbolizer || true)
ASAN_SYMBOLIZER_PATH=$(readlink -f "$symbolizer") \
LSAN_OPTIONS=suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$binary" "${dict[@]}" "${per_input[@]}" -artifact_prefix="$work/artifacts/" -print_final_stats=1 -timeout=25 \
  "$@" "$work/corpus" "$root/fuzz/corpus/$name" >"$log" 2>&1
status=$?
after=$(find "$work/artifacts" -type f | wc -l)

execs=$(grep -oP 'stat::number_of_executed_units:\s*\K[0-9]+' "$log" | tail -1)
cov=$(grep -oP ' cov: \K[0-9]+' "$log" | tail -1)
crashes=$((after - before))
printf '%-20s executions %10s  coverage %6s edges  crashes %d\n' "$name" "${execs:-?}" \
  "${cov:-?}" "$crashes"
if ((status != 0 || crashes != 0)); then
  echo "  $name failed (exit $status); log: $log" >&2
  grep -E -m1 -A30 'ERROR: |runtime error|property failed|deadly signal' "$log" >&2
  ls "$work/artifacts" >&2
  exit 1
fi
