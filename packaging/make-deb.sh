#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree.
#
#   make-deb.sh BUILD_DIR DEB_DIR SET_PACKAGE_KIND OUTPUT.deb
#
# BUILD_DIR is the CMake build folder, DEB_DIR the folder of its generated Debian files
# (control.in, copyright, changelog.tsv), SET_PACKAGE_KIND the marker
# rewrite tool. The packaged executable carries the DEB marker; its dependencies are computed
# from the libraries it links.
set -euo pipefail

if (($# != 4)); then
  echo "usage: $0 BUILD_DIR DEB_DIR SET_PACKAGE_KIND OUTPUT.deb" >&2
  exit 2
fi
build=$1
debdir=$2
set_kind=$3
output=$4

for tool in dpkg-deb dpkg-shlibdeps gzip; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install dpkg-dev)" >&2; exit 1; }
done

package=$(sed -n 's/^Package: //p' "$debdir/control.in")
maintainer=$(sed -n 's/^Maintainer: //p' "$debdir/control.in")
arch=$(dpkg --print-architecture)

work=$(mktemp -d "$build/deb-stage.XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root
umask 022

DESTDIR=$root cmake --install "$build" --prefix /usr --strip >"$work/install.log" ||
  { cat "$work/install.log" >&2; exit 1; }
program=$root/usr/bin/$package
[[ -x $program ]] || { echo "the install step left no $program" >&2; exit 1; }

# Compiler notes are no use in the package.
strip --remove-section=.comment --remove-section=.note "$program"
# The updater of a Debian installation installs Debian packages.
"$set_kind" "$program" DEB

doc=$root/usr/share/doc/$package
install -D -m 644 "$debdir/copyright" "$doc/copyright"

# Debian changelog from the release history (version, date, notes per line).
while IFS=$'\t' read -r rel_version rel_date rel_notes; do
  printf '%s (%s) unstable; urgency=medium\n\n' "$package" "$rel_version"
  fold -s -w 74 <<<"$rel_notes" | sed -e 's/ *$//' -e '1s/^/  * /' -e '2,$s/^/    /'
  printf '\n -- %s  %s\n\n' "$maintainer" "$(LC_ALL=C date -u -R -d "$rel_date 12:00")"
done <"$debdir/changelog.tsv" | sed '$d' | gzip -9n >"$doc/changelog.gz"

# Manual pages are shipped compressed.
find "$root/usr/share/man" -type f -name '*.[0-9]' -exec gzip -9n {} +

# Ownership comes from dpkg-deb; modes are set here.
find "$root" -type d -exec chmod 755 {} +
find "$root" -type f -exec chmod 644 {} +
chmod 755 "$program"

# Dependencies from the libraries the executable links, as Debian's shlibs files name them.
mkdir -p "$work/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$package" "$package" >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O -e"root/usr/bin/$package" 2>"$work/shlibdeps.log" |
  sed -n 's/^shlibs:Depends=//p') || { cat "$work/shlibdeps.log" >&2; exit 1; }
[[ -n $depends ]] || { cat "$work/shlibdeps.log" >&2; echo "no dependencies found" >&2; exit 1; }
rm -r "$work/debian"

installed_size=$(du -s -k --apparent-size "$root" | cut -f1)
mkdir -p "$root/DEBIAN"
sed -e "s|{{architecture}}|$arch|" -e "s|{{installed_size}}|$installed_size|" \
    -e "s|{{depends}}|$depends|" "$debdir/control.in" >"$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

mkdir -p "$(dirname "$output")"
dpkg-deb --root-owner-group -Zxz --build "$root" "$output" >/dev/null
echo "$output"
