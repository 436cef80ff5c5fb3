#!/usr/bin/env bash
# Checks of the built Debian package that need no installation.
#
#   check-deb.sh CHECK PACKAGE.deb
#
# CHECK is one of:
#   lintian    Debian's checker finds no error and no warning
#   desktop    the desktop entry validates, launches the program and finds its icons
#   metainfo   the AppStream metainfo validates and names this release and the desktop entry
#   control    the control record: names, maintainer, computed dependencies, version
#   contents   the files: DEB marker in the executable, documentation, nothing outside /usr
#
# The expected product values come from the build, in the environment: QUARLE_PRODUCT_NAME,
# QUARLE_IDENTIFIER, QUARLE_PACKAGE_NAME, QUARLE_AUTHORS, QUARLE_DESCRIPTION, QUARLE_VERSION,
# QUARLE_DEB_VERSION.
set -euo pipefail

if (($# != 2)); then
  echo "usage: $0 lintian|desktop|metainfo|control|contents PACKAGE.deb" >&2
  exit 2
fi
check=$1
deb=$2
: "${QUARLE_PRODUCT_NAME:?}" "${QUARLE_IDENTIFIER:?}" "${QUARLE_PACKAGE_NAME:?}"
: "${QUARLE_AUTHORS:?}" "${QUARLE_DESCRIPTION:?}" "${QUARLE_VERSION:?}" "${QUARLE_DEB_VERSION:?}"
id=$QUARLE_IDENTIFIER
name=$QUARLE_PACKAGE_NAME

failures=0
fail() {
  printf 'FAIL: %s\n' "$*" >&2
  failures=$((failures + 1))
}
# expect_eq WHAT ACTUAL EXPECTED
expect_eq() {
  [[ $2 == "$3" ]] || fail "$1: got '$2', expected '$3'"
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root=$tmp/root
dpkg-deb -x "$deb" "$root"

# png_size FILE: "WIDTHxHEIGHT" from the PNG header.
png_size() {
  local w h
  w=$(od -An -tu1 -j16 -N4 "$1" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
  h=$(od -An -tu1 -j20 -N4 "$1" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
  echo "${w}x${h}"
}

# desktop_value KEY: the key's value in the desktop entry.
desktop_value() {
  sed -n "s/^$1=//p" "$root/usr/share/applications/$id.desktop"
}

case $check in
  lintian)
    lintian --fail-on error,warning --show-overrides --display-info "$deb" || fail "lintian"
    ;;

  desktop)
    entry=$root/usr/share/applications/$id.desktop
    [[ -f $entry ]] || { fail "no desktop entry usr/share/applications/$id.desktop"; exit 1; }
    desktop-file-validate "$entry" || fail "desktop-file-validate"
    expect_eq "Name" "$(desktop_value Name)" "$QUARLE_PRODUCT_NAME"
    expect_eq "Exec" "$(desktop_value Exec)" "$name"
    expect_eq "StartupWMClass" "$(desktop_value StartupWMClass)" "$name"
    expect_eq "Icon" "$(desktop_value Icon)" "$id"
    [[ -n $(desktop_value Categories) ]] || fail "the entry has no categories"
    [[ -x $root/usr/bin/$(desktop_value Exec) ]] || fail "Exec names no installed program"
    for size in 32x32 128x128 256x256; do
      icon=$root/usr/share/icons/hicolor/$size/apps/$id.png
      if [[ -f $icon ]]; then
        expect_eq "size of $size/apps/$id.png" "$(png_size "$icon")" "$size"
      else
        fail "no icon $size/apps/$id.png"
      fi
    done
    svg=$root/usr/share/icons/hicolor/scalable/apps/$id.svg
    grep -q '<svg' "$svg" 2>/dev/null || fail "no scalable icon scalable/apps/$id.svg"
    ;;

  metainfo)
    file=$root/usr/share/metainfo/$id.metainfo.xml
    [[ -f $file ]] || { fail "no metainfo usr/share/metainfo/$id.metainfo.xml"; exit 1; }
    appstreamcli validate --no-net --explain "$file" || fail "appstreamcli validate"
    # The fields a software centre shows, read back with the XML parser of xmllint.
    xpath() { xmllint --xpath "string($1)" "$file"; }
    expect_eq "id" "$(xpath /component/id)" "$id"
    expect_eq "name" "$(xpath /component/name)" "$QUARLE_PRODUCT_NAME"
    expect_eq "summary" "$(xpath /component/summary)" "$QUARLE_DESCRIPTION"
    expect_eq "launchable" "$(xpath '/component/launchable[@type="desktop-id"]')" "$id.desktop"
    expect_eq "first release" "$(xpath '/component/releases/release[1]/@version')" \
              "$QUARLE_VERSION"
    [[ -n $(xpath '/component/screenshots/screenshot[@type="default"]/image') ]] ||
      fail "no default screenshot"
    [[ $(xpath 'count(/component/description/p)') -ge 1 ]] || fail "no description"
    [[ $(xpath 'count(/component/content_rating)') -eq 1 ]] || fail "no content rating"
    ;;

  control)
    field() { dpkg-deb -f "$deb" "$1"; }
    expect_eq "Package" "$(field Package)" "$name"
    expect_eq "Version" "$(field Version)" "$QUARLE_DEB_VERSION"
    expect_eq "Maintainer" "$(field Maintainer)" "$QUARLE_AUTHORS"
    expect_eq "Architecture" "$(field Architecture)" "$(dpkg --print-architecture)"
    expect_eq "synopsis" "$(field Description | head -n 1)" "$QUARLE_DESCRIPTION"
    [[ $(field Description | wc -l) -gt 2 ]] || fail "no long description"
    expect_eq "file name" "$(basename "$deb")" \
              "${name}_${QUARLE_DEB_VERSION}_$(dpkg --print-architecture).deb"
    # Computed from the linked libraries: versioned, and naming the web view's library.
    depends=$(field Depends)
    echo "Depends: $depends"
    for lib in libc6 libgtk-3-0 libwebkit2gtk-4.1-0 libsodium23; do
      [[ $depends =~ (^|, )$lib\ \(\>=\ [^\)]+\) ]] || fail "Depends has no versioned $lib"
    done
    ;;

  contents)
    dpkg-deb -c "$deb" | awk '{print $6}' >"$tmp/files"
    outside=$(grep -v -E '^\./(usr/)?$|^\./usr/' "$tmp/files" || true)
    [[ -z $outside ]] || fail "files outside /usr: $outside"
    program=$root/usr/bin/$name
    [[ -x $program ]] || fail "no executable usr/bin/$name"
    markers=$(grep -a -o 'QUARLE_CLOUD_BUNDLE_KIND[A-Z]\{3\}' "$program" || true)
    expect_eq "package-kind marker" "$markers" "QUARLE_CLOUD_BUNDLE_KINDDEB"
    for doc in copyright changelog.gz; do
      [[ -f $root/usr/share/doc/$name/$doc ]] || fail "no usr/share/doc/$name/$doc"
    done
    zcat "$root/usr/share/doc/$name/changelog.gz" | head -n 1 | grep -qF "$name ($QUARLE_DEB_VERSION)" ||
      fail "the changelog does not begin with this version"
    [[ -f $root/usr/share/man/man1/$name.1.gz ]] || fail "no manual page"
    ;;

  *)
    echo "unknown check: $check" >&2
    exit 2
    ;;
esac

if ((failures > 0)); then
  echo "$check: $failures failure(s)" >&2
  exit 1
fi
echo "$check: passed"
