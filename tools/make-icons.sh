#!/usr/bin/env bash
# Renders pages/mark.svg into the packaging icons in icons/.
# Run by hand from anywhere; the outputs are committed.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert (imagemagick).
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

svg=pages/mark.svg
out=icons
convert_bin=/usr/bin/convert

command -v rsvg-convert >/dev/null || { echo "rsvg-convert missing (apt-get install librsvg2-bin)" >&2; exit 1; }
[[ -x $convert_bin ]] || { echo "$convert_bin missing (apt-get install imagemagick)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# render SIZE FILE: an RGBA PNG of the mark at SIZE x SIZE pixels.
render() {
  rsvg-convert --width "$1" --height "$1" --format png --output "$2" "$svg"
}

for size in 16 32 48 128 256; do
  render "$size" "$tmp/$size.png"
done

mkdir -p "$out"
cp "$tmp/32.png" "$out/32x32.png"
cp "$tmp/128.png" "$out/128x128.png"
cp "$tmp/256.png" "$out/128x128@2x.png"

# Windows icon with four sizes; 256 is stored as PNG.
"$convert_bin" "$tmp/16.png" "$tmp/32.png" "$tmp/48.png" "$tmp/256.png" \
  -strip "$out/icon.ico"

# be32 N: N as a big-endian unsigned 32-bit number.
be32() {
  printf '%b' "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' \
    $(($1 >> 24 & 255)) $(($1 >> 16 & 255)) $(($1 >> 8 & 255)) $(($1 & 255)))"
}

# macOS icon: "icns", total length, then entries of type, length (with
# its 8-byte header) and PNG data.
entries=("icp5 $tmp/32.png" "ic07 $tmp/128.png" "ic08 $tmp/256.png")
total=8
for entry in "${entries[@]}"; do
  total=$((total + 8 + $(wc -c <"${entry#* }")))
done
{
  printf 'icns'
  be32 "$total"
  for entry in "${entries[@]}"; do
    file=${entry#* }
    printf '%s' "${entry%% *}"
    be32 $((8 + $(wc -c <"$file")))
    cat "$file"
  done
} >"$out/icon.icns"

echo "wrote $out/32x32.png $out/128x128.png $out/128x128@2x.png $out/icon.ico $out/icon.icns"
