# Debian 12 packages, by what needs them. Sourced by the set-up scripts and scripts/package.sh.

# Compiler, build tools and the libraries the program links.
QUARLE_BUILD_PACKAGES=(
  g++ cmake ninja-build pkg-config
  libwebkit2gtk-4.1-dev libgtk-3-dev libsoup-3.0-dev libglib2.0-dev
  libcurl4-openssl-dev libsodium-dev libarchive-dev nlohmann-json3-dev libbrotli-dev libicu-dev
)

# Running the program on a machine without a display: private X server, session bus,
# the screenshot, and the sealed network of the local demo.
QUARLE_RUN_PACKAGES=(
  xvfb xauth dbus dbus-x11 imagemagick xdotool
  openssl ca-certificates glib-networking iproute2 util-linux
)

# The tests: GoogleTest, the real peers the integration tier talks to, and the tools it drives.
QUARLE_TEST_PACKAGES=(
  googletest libgtest-dev libgmock-dev libx11-dev
  openbox weston notification-daemon webkit2gtk-driver minisign brotli curl
  clang-format-19 clang-tidy-19 node-typescript
)

# The fuzz targets: clang 19 with libFuzzer and the sanitizer runtimes (Debian 12's default
# clang 14 rejects C++23).
QUARLE_FUZZ_PACKAGES=(
  clang-19 libclang-rt-19-dev
)

# Building and checking the Debian package, and signing a release.
QUARLE_PACKAGING_PACKAGES=(
  dpkg-dev lintian desktop-file-utils appstream libxml2-utils minisign jq
)

# Installing the package into a fresh Debian root (./scripts/package.sh --check).
QUARLE_INSTALL_TEST_PACKAGES=(
  debootstrap x11-utils
)

# Installs the packages that are missing; apt-get runs only when something is.
quarle_install_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  if ((${#missing[@]} > 0)); then
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}
