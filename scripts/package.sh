#!/usr/bin/env bash
# Builds the release program with Debian's hardening flags and packages it.
#
#   ./scripts/package.sh           build/packages/quarle-cloud_<version>_amd64.deb
#   ./scripts/package.sh --check   the same, then the package checks (lintian, desktop entry,
#                                  metainfo, release signing) and the install test: the package
#                                  installed with apt-get into a fresh Debian 12 root, started
#                                  there on Xvfb and purged (root and the Debian archive needed)
#
# Installs the Debian packages it needs first. The build folder is build/package.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh

check=
case ${1:-} in
  "") ;;
  --check) check=1 ;;
  *)
    echo "usage: $0 [--check]" >&2
    exit 2
    ;;
esac

needed=("${QUARLE_BUILD_PACKAGES[@]}" "${QUARLE_PACKAGING_PACKAGES[@]}")
[[ -z $check ]] || needed+=("${QUARLE_RUN_PACKAGES[@]}" "${QUARLE_TEST_PACKAGES[@]}"
                            "${QUARLE_INSTALL_TEST_PACKAGES[@]}")
quarle_install_packages "${needed[@]}"

# Debian's hardening flags, without its debug and optimisation choices (the Release build's own).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { dpkg-buildflags --get "$1" | tr ' ' '\n' | grep -v -E '^(-g|-O[0-9s]?)$' | xargs; }
cxxflags="$(flags CPPFLAGS) $(flags CXXFLAGS)"
cflags="$(flags CPPFLAGS) $(flags CFLAGS)"
ldflags=$(flags LDFLAGS)

build=build/package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLE_BUILD_BENCH=OFF \
      -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_C_FLAGS="$cflags" \
      -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" --target deb -j "$(nproc)"

deb=$(sed -n 's/^QUARLE_DEB_PATH:INTERNAL=//p' "$build/CMakeCache.txt")
mkdir -p build/packages
cp "$deb" "$build/packages/release.json" build/packages/
echo "Built build/packages/$(basename "$deb")"
echo "No AppImage is built: see \"AppImage\" in docs/releasing.md."

if [[ -n $check ]]; then
  cmake --build "$build" --target release_script_tests -j "$(nproc)"
  ctest --test-dir "$build" -L 'packaging|package-install' --output-on-failure
fi
