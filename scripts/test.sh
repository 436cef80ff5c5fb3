#!/usr/bin/env bash
# Installs what the tests need, builds the program and every test, and runs them in stages: the
# unit tier and a few integration tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the release build and the fuzz targets' build, then every test of the release build
# (unit, integration with the bridge soak's quick form, and the package checks), then a short
# run of every fuzz target. clang-format and clang-tidy check the sources beside those stages,
# from the end of the first build on, at the lowest priority. Prints the time of each stage; the
# exit status says whether all passed.
#
# Longer forms with commands of their own (README): scripts/fuzz.sh (the fuzz targets, longer),
# ctest -L soak (the bridge soak of 100,000 round trips) and scripts/sanitized-integration.sh
# (the integration tier against a sanitized build).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh

quarle_install_packages "${QUARLE_BUILD_PACKAGES[@]}" "${QUARLE_RUN_PACKAGES[@]}" \
                        "${QUARLE_TEST_PACKAGES[@]}" "${QUARLE_PACKAGING_PACKAGES[@]}" \
                        "${QUARLE_FUZZ_PACKAGES[@]}"

jobs=$(nproc)
stage_names=()
stage_times=()
stage_start=$SECONDS
# stage_done NAME: records how long the stage that just ended took.
stage_done() {
  local took=$((SECONDS - stage_start))
  stage_names+=("$1")
  stage_times+=("$took")
  printf '== %s took %dm%02ds\n' "$1" $((took / 60)) $((took % 60))
  stage_start=$SECONDS
}

echo "== Sanitizer build: unit tier"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUARLE_SANITIZE=ON \
      -DQUARLE_WERROR=ON -DQUARLE_BUILD_BENCH=OFF
cmake --build build/sanitize --target unit_tests -j "$jobs"

# The static checks need nothing but a build's compile commands and generated headers: from here
# on they run beside the other stages at the lowest priority, on the processor time those leave
# (the tests spend much of theirs waiting on the program).
echo "== Static checks: clang-format and clang-tidy, started beside the other stages"
static_started=$SECONDS
static_pids=()
trap 'kill "${static_pids[@]}" 2>/dev/null || true' EXIT
nice -n 19 scripts/lib/static-checks.sh build/sanitize >build/sanitize/static-checks.log 2>&1 &
static_pids+=($!)

sanitize_status=0
ctest --test-dir build/sanitize -L unit --output-on-failure -j "$jobs" \
  || sanitize_status=$?
stage_done "sanitizer build and unit tier"

echo "== Sanitizer build: a few integration tests"
sanitized_integration_status=0
scripts/sanitized-integration.sh --quick || sanitized_integration_status=$?
stage_done "sanitized integration (quick)"

echo "== Release build and fuzz targets"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLE_WERROR=ON
cmake --build build/release -j "$jobs"
fuzz_status=0
scripts/fuzz.sh --build-only || fuzz_status=$?
if ((fuzz_status == 0)); then
  nice -n 19 scripts/lib/static-checks.sh --fuzz build/fuzz >build/fuzz/static-checks.log 2>&1 &
  static_pids+=($!)
fi
stage_done "release build and fuzz build"

echo "== Release build: every test"
release_status=0
# The install test into a fresh Debian root is slow: ./scripts/package.sh --check runs it. The
# full bridge soak has its own label; its quick form is part of the integration tier.
ctest --test-dir build/release --output-on-failure -j "$jobs" -LE 'package-install|soak' \
  || release_status=$?
stage_done "release tests"

echo "== Fuzz targets: a few seconds each"
if ((fuzz_status == 0)); then
  scripts/fuzz.sh 5 || fuzz_status=$?
fi
stage_done "fuzz smoke run"

echo "== Static checks: waiting for them to finish"
static_status=0
for pid in "${static_pids[@]}"; do
  wait "$pid" || static_status=1
done
cat build/sanitize/static-checks.log
[[ -f build/fuzz/static-checks.log ]] && cat build/fuzz/static-checks.log
static_took=$((SECONDS - static_started))
stage_done "static checks (the rest)"
printf '== the static checks took %dm%02ds in all, beside the other stages\n' \
  $((static_took / 60)) $((static_took % 60))

echo "== Time per stage"
for i in "${!stage_names[@]}"; do
  printf '  %-32s %dm%02ds\n' "${stage_names[$i]}" $((stage_times[i] / 60)) \
    $((stage_times[i] % 60))
done
printf '  %-32s %dm%02ds\n' "total" $((SECONDS / 60)) $((SECONDS % 60))

if ((sanitize_status != 0)); then
  echo "The sanitizer build's unit tier failed (see above)." >&2
fi
if ((sanitized_integration_status != 0)); then
  echo "The sanitizer build's integration tests failed or reported something (see above)." >&2
fi
if ((release_status != 0)); then
  echo "The release build's tests failed (see above)." >&2
fi
if ((fuzz_status != 0)); then
  echo "The fuzz targets' build failed or a fuzz target crashed (see above)." >&2
fi
if ((static_status != 0)); then
  echo "The static checks found something (see above)." >&2
fi
exit $((sanitize_status != 0 || sanitized_integration_status != 0 || release_status != 0 ||
        fuzz_status != 0 || static_status != 0))
