#!/usr/bin/env bash
# Static checks of the project's sources: clang-format (every C and C++ file that git tracks) and
# clang-tidy (the sources of src/, config/ and tools/, with their headers, and of fuzz/ when its
# build exists), version 19 of both.
# Any finding fails the run.
#
#   scripts/lib/static-checks.sh BUILD_DIR    (a configured build with compile_commands.json)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:?usage: static-checks.sh BUILD_DIR}
[[ -f $build/compile_commands.json ]] || {
  echo "static-checks: $build/compile_commands.json is missing (configure the build first)" >&2
  exit 2
}

mapfile -t formatted < <(git ls-files '*.c' '*.h' '*.cpp' '*.hpp')
status=0
echo "clang-format: ${#formatted[@]} files"
clang-format-19 --dry-run -Werror "${formatted[@]}" || status=1

mapfile -t tidied < <(git ls-files 'src/*.cpp' 'config/*.cpp' 'tools/*.cpp')
echo "clang-tidy: ${#tidied[@]} files"
# -Wno-restrict is a GCC flag of the build that clang does not know.
run-clang-tidy-19 -p "$build" -quiet -j "$(nproc)" -extra-arg=-Wno-unknown-warning-option \
  "${tidied[@]}" >"$build/clang-tidy.log" 2>&1 || status=1
# The fuzz targets compile only in the fuzz build (clang, libFuzzer): checked with its compile
# commands when scripts/fuzz.sh has made it (the test command runs that first).
if [[ -f build/fuzz/compile_commands.json ]]; then
  mapfile -t fuzz_sources < <(git ls-files 'fuzz/*.cpp')
  echo "clang-tidy (fuzz targets): ${#fuzz_sources[@]} files"
  run-clang-tidy-19 -p build/fuzz -quiet -j "$(nproc)" -extra-arg=-Wno-unknown-warning-option \
    "${fuzz_sources[@]}" >>"$build/clang-tidy.log" 2>&1 || status=1
fi
if ((status != 0)) && grep -qE "(warning|error):" "$build/clang-tidy.log"; then
  grep -E -A3 "(warning|error):" "$build/clang-tidy.log" >&2
fi
((status == 0)) && echo "static checks: clean"
exit "$status"
