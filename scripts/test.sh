#!/usr/bin/env bash
# Installs what the tests need, builds the program and every test, and runs both tiers: the
# unit tier under AddressSanitizer and UndefinedBehaviorSanitizer, then every test of the release
# build (unit, integration and the package checks), then clang-format and clang-tidy over the
# sources. The exit status says whether all passed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh

quarle_install_packages "${QUARLE_BUILD_PACKAGES[@]}" "${QUARLE_RUN_PACKAGES[@]}" \
                        "${QUARLE_TEST_PACKAGES[@]}" "${QUARLE_PACKAGING_PACKAGES[@]}"

jobs=$(nproc)

echo "== Sanitizer build: unit tier"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUARLE_SANITIZE=ON \
      -DQUARLE_WERROR=ON -DQUARLE_BUILD_BENCH=OFF
cmake --build build/sanitize --target unit_tests -j "$jobs"
sanitize_status=0
ctest --test-dir build/sanitize -L unit --output-on-failure -j "$jobs" \
  || sanitize_status=$?

echo "== Release build: every test"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLE_WERROR=ON
cmake --build build/release -j "$jobs"
release_status=0
# The install test into a fresh Debian root is slow: ./scripts/package.sh --check runs it.
ctest --test-dir build/release --output-on-failure -j "$jobs" -LE package-install \
  || release_status=$?

echo "== Static checks: clang-format and clang-tidy"
static_status=0
scripts/lib/static-checks.sh build/release || static_status=$?

if ((sanitize_status != 0)); then
  echo "The sanitizer build's unit tier failed (see above)." >&2
fi
if ((static_status != 0)); then
  echo "The static checks found something (see above)." >&2
fi
exit $((sanitize_status != 0 || release_status != 0 || static_status != 0))
