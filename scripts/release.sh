#!/usr/bin/env bash
# Signs the built packages and writes the release manifest that the updater reads.
#
#   ./scripts/release.sh --key SECRET_KEY --base-url URL [--packages DIR] [--output DIR]
#
#   --key SECRET_KEY  the release's minisign secret key (kept outside the repository; minisign
#                     asks for its password when it has one)
#   --base-url URL    the https address where the packages will be published
#   --packages DIR    what ./scripts/package.sh built (default: build/packages)
#   --output DIR      where the signatures and latest.json go (default: the packages folder)
#
# Each package of this version that was built gets a signature file (PACKAGE.minisig) and one
# entry in latest.json under its kind's platform key (linux-x86_64-deb, linux-x86_64-appimage),
# so that each installation takes the package of its own kind. See docs/releasing.md.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd -P)

usage() {
  sed -n '4,10s/^# \{0,1\}//p' "$0" >&2
  exit "${1:-2}"
}
die() {
  echo "release: $*" >&2
  exit 1
}

key='' base_url='' packages=$repo/build/packages output=''
while (($# > 0)); do
  case $1 in
    --key) key=${2-}; shift 2 || usage ;;
    --base-url) base_url=${2-}; shift 2 || usage ;;
    --packages) packages=${2-}; shift 2 || usage ;;
    --output) output=${2-}; shift 2 || usage ;;
    -h | --help) usage 0 ;;
    *) echo "release: unknown argument: $1" >&2; usage ;;
  esac
done
[[ -n $key && -n $base_url ]] || usage
output=${output:-$packages}

for tool in minisign jq base64; do
  command -v "$tool" >/dev/null || die "$tool is missing (apt-get install $tool)"
done

# The secret key never lives in the repository's tree.
[[ -f $key ]] || die "no secret key at $key"
key_path=$(realpath "$key")
case $key_path/ in
  "$repo"/*) die "the secret key $key is inside the repository; keep it outside" ;;
esac

[[ $base_url =~ ^https://[^/?#]+(/[^?#]*)?$ ]] ||
  die "the base URL must be an https address without query or fragment: $base_url"
base_url=${base_url%/}

info=$packages/release.json
[[ -f $info ]] || die "no $info: build the packages first (./scripts/package.sh)"
version=$(jq -er '.version' "$info")
notes=$(jq -er '.notes' "$info")
pubkey=$(jq -er '.pubkey' "$info")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The public key that the packaged program carries: every signature must verify with it.
base64 -d <<<"$pubkey" >"$work/updater.pub" 2>/dev/null || die "release.json holds no valid public key"

mkdir -p "$output"
platforms='{}'
count=0
timestamp=$(date -u +%s)
while IFS=$'\t' read -r kind file; do
  package=$packages/$file
  [[ -f $package ]] || continue
  [[ $file =~ ^[A-Za-z0-9._~+-]+$ ]] || die "package file name unsuitable for a URL: $file"
  signature=$work/$file.minisig
  echo "signing $file"
  minisign -S -s "$key_path" -m "$package" -x "$signature" \
    -t "timestamp:$timestamp"$'\t'"file:$file"$'\t'"version:$version" >/dev/null ||
    die "minisign could not sign $file"
  minisign -V -q -p "$work/updater.pub" -m "$package" -x "$signature" >/dev/null 2>&1 ||
    die "the key does not match the updater's public key that this build carries"
  platforms=$(jq --arg key "linux-x86_64-$kind" --arg url "$base_url/$file" \
    --arg sig "$(base64 -w 0 "$signature")" '.[$key] = {url: $url, signature: $sig}' \
    <<<"$platforms")
  count=$((count + 1))
done < <(jq -r '.packages | to_entries[] | "\(.key)\t\(.value)"' "$info")
((count > 0)) || die "none of the packages named in $info was built"

# Only a release whose every signature verified is written out.
mv "$work"/*.minisig "$output/"
jq -n --arg version "$version" --arg notes "$notes" \
  --arg pub_date "$(date -u -d "@$timestamp" +%Y-%m-%dT%H:%M:%SZ)" --argjson platforms "$platforms" \
  '{version: $version, notes: $notes, pub_date: $pub_date, platforms: $platforms}' \
  >"$output/latest.json.tmp"
mv "$output/latest.json.tmp" "$output/latest.json"
echo "wrote $output/latest.json ($count package(s)); publish it with the packages and signatures"
