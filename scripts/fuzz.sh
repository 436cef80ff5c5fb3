#!/usr/bin/env bash
# Builds the parsers' fuzz targets (clang 19, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer; own build folder build/fuzz) and runs each of them in turn for the
# given time, printing per target its executions, coverage and crashes. Fails when any crashed.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]     (default 60 seconds, every target)
#   scripts/fuzz.sh --runs N [TARGET...]                  (N executions per target instead)
#   scripts/fuzz.sh --build-only                          (builds the targets, runs none)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh
quarle_install_packages "${QUARLE_BUILD_PACKAGES[@]}" "${QUARLE_FUZZ_PACKAGES[@]}"

limit=(-max_total_time=60)
build_only=0
if [[ ${1:-} == --build-only ]]; then
  build_only=1
  shift
elif [[ ${1:-} == --runs ]]; then
  limit=(-runs="${2:?--runs needs a number}")
  shift 2
elif [[ ${1:-} =~ ^[0-9]+$ ]]; then
  limit=(-max_total_time="$1")
  shift
fi

build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARLE_FUZZ=ON -DQUARLE_BUILD_TESTS=OFF \
      -DQUARLE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_targets -j "$(nproc)"
((build_only)) && exit 0

targets=("$@")
if ((${#targets[@]} == 0)); then
  mapfile -t targets < <(find fuzz -maxdepth 1 -name '*_fuzz.cpp' -printf '%f\n' \
                           | sed 's/_fuzz\.cpp$//' | sort)
fi
status=0
for name in "${targets[@]}"; do
  scripts/lib/fuzz-target.sh "$build" "$name" "${limit[@]}" || status=1
done
exit "$status"
