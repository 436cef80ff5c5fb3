#!/usr/bin/env bash
# Runs the integration tier against a build of the program, its test builds and the tests with
# AddressSanitizer and UndefinedBehaviorSanitizer (build/sanitize, as the unit tier of
# scripts/test.sh uses). Every sanitizer report of any instrumented process goes to a file under
# build/sanitize/sanitizer-reports; the run fails when a test fails or any report was written.
# Leaks inside the toolkit libraries are suppressed (tests/sanitizer/lsan.supp).
#
#   scripts/sanitized-integration.sh            every integration test (ctest -L integration)
#   scripts/sanitized-integration.sh --quick    a few tests that cover the main paths
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh
quarle_install_packages "${QUARLE_BUILD_PACKAGES[@]}" "${QUARLE_RUN_PACKAGES[@]}" \
                        "${QUARLE_TEST_PACKAGES[@]}"

# The quick form: the bridge with every payload kind and its soak's quick form, the start page
# with its policy, the window state over a restart, and a verified update.
quick='^(BridgeProbe\.PayloadsAndResultsTravelOverTheBridgeScheme|BridgeSoak\.ThousandsOfRoundTripsArriveOnceEach|StartPage\.IsServedWithItsTextsAndPolicy|WindowState\.ARestartRestoresTheSizeAndPlaceTheUserGaveTheWindow|ReleaseHost\.UpdateInstallsOnlyAVerifiedPackage)$'
select=(-L integration)
[[ ${1:-} == --quick ]] && select=(-L integration -R "$quick")

build=build/sanitize
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUARLE_SANITIZE=ON \
      -DQUARLE_WERROR=ON -DQUARLE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target integration_tests -j "$(nproc)"

reports=$PWD/$build/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
# GLib's slice allocator hides frees from LeakSanitizer: plain malloc instead.
export G_SLICE=always-malloc G_DEBUG=gc-friendly
export ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1"

status=0
ctest --test-dir "$build" "${select[@]}" --output-on-failure -j "$(nproc)" || status=1
mapfile -t found < <(find "$reports" -type f)
if ((${#found[@]} > 0)); then
  echo "Sanitizer reports (${#found[@]}):" >&2
  for report in "${found[@]}"; do
    echo "--- $report" >&2
    head -60 "$report" >&2
  done
  status=1
else
  echo "sanitized integration tier: no sanitizer reports"
fi
exit "$status"
