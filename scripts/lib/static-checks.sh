#!/usr/bin/env bash
# Static checks of the project's sources, version 19 of both tools; any finding fails the run.
#
#   scripts/lib/static-checks.sh BUILD_DIR          clang-format over every C and C++ file that
#                                                   git tracks, clang-tidy over the sources of
#                                                   src/, config/ and tools/ (with their headers)
#   scripts/lib/static-checks.sh --fuzz FUZZ_BUILD  clang-tidy over the fuzz targets, which
#                                                   compile only in the fuzz build (clang,
#                                                   libFuzzer)
#
# BUILD_DIR is a build whose compile_commands.json and generated headers exist (built at least
# as far as the libraries).
set -euo pipefail
cd "$(dirname "$0")/../.."
usage="usage: static-checks.sh BUILD_DIR | --fuzz FUZZ_BUILD_DIR"
fuzz=0
if [[ ${1:-} == --fuzz ]]; then
  fuzz=1
  shift
fi
build=${1:?$usage}
[[ -f $build/compile_commands.json ]] || {
  echo "static-checks: $build/compile_commands.json is missing (configure the build first)" >&2
  exit 2
}

status=0
if ((fuzz)); then
  mapfile -t tidied < <(git ls-files 'fuzz/*.cpp')
  log=$build/clang-tidy-fuzz.log
  echo "clang-tidy (fuzz targets): ${#tidied[@]} files"
else
  mapfile -t formatted < <(git ls-files '*.c' '*.h' '*.cpp' '*.hpp')
  echo "clang-format: ${#formatted[@]} files"
  clang-format-19 --dry-run -Werror "${formatted[@]}" || status=1
  mapfile -t tidied < <(git ls-files 'src/*.cpp' 'config/*.cpp' 'tools/*.cpp')
  log=$build/clang-tidy.log
  echo "clang-tidy: ${#tidied[@]} files"
fi
# -Wno-unknown-warning-option: the GCC builds' flags include some that clang does not know.
run-clang-tidy-19 -p "$build" -quiet -j "$(nproc)" -extra-arg=-Wno-unknown-warning-option \
  "${tidied[@]}" >"$log" 2>&1 || status=1
if ((status != 0)); then
  grep -E -A3 "(warning|error):" "$log" >&2 || true
  echo "clang-tidy's output: $log" >&2
fi
((status == 0)) && echo "static checks: clean"
exit "$status"
