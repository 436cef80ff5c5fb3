#!/usr/bin/env bash
# Installs the Debian package as a user would, in a fresh Debian 12 root: `apt-get install ./…deb`
# pulls its dependencies from the archive; the installed program, started by its desktop entry's
# command, shows its window titled with the product name on an X server, with the class the entry
# names; it carries the DEB package-kind marker; `apt-get purge` then leaves none of the
# package's files behind.
#
#   install-test.sh PACKAGE.deb CACHE_DIR PRODUCT_NAME
#
# Runs as root. The minbase root (debootstrap) and the downloaded archives are kept in CACHE_DIR,
# so that only the first run downloads much; each run works on a copy-on-write layer over it.
# The program runs without network: only the archive is reached, while installing.
set -euo pipefail

if (($# != 3)); then
  echo "usage: $0 PACKAGE.deb CACHE_DIR PRODUCT_NAME" >&2
  exit 2
fi
deb=$(realpath "$1")
cache=$(realpath -m "$2")
title=$3
package=$(dpkg-deb -f "$deb" Package)

[[ $EUID -eq 0 ]] || { echo "the install test runs as root" >&2; exit 1; }
for tool in debootstrap unshare chroot Xvfb dbus-daemon xdotool ip; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

step() { printf '== %s\n' "$*"; }
fail() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }

# --- The cached minbase root, made once --------------------------------------------------------
base=$cache/bookworm
mkdir -p "$cache/archives/partial"
if [[ ! -e $base/.complete ]]; then
  step "making a Debian 12 minbase root in $base (once)"
  rm -rf "$base"
  # The archive that this machine's apt uses.
  mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Codename: bookworm' 'Target-Of: deb' |
    head -n 1)
  [[ -n $mirror ]] || fail "no bookworm archive is configured for apt on this machine"
  debootstrap --variant=minbase --cache-dir="$cache/archives" bookworm "$base" "$mirror" \
    >"$cache/debootstrap.log" 2>&1 || { tail -n 30 "$cache/debootstrap.log" >&2; fail "debootstrap"; }
  # The same archives and access settings as this machine's apt.
  rm -f "$base/etc/apt/sources.list"
  find /etc/apt -maxdepth 1 -name sources.list -exec cp {} "$base/etc/apt/" \;
  find /etc/apt/sources.list.d -maxdepth 1 \( -name '*.list' -o -name '*.sources' \) \
    -exec cp {} "$base/etc/apt/sources.list.d/" \;
  apt-config dump | grep -E '^Acquire::(Check-Valid-Until|Check-Date|https?::Proxy) ' \
    >"$base/etc/apt/apt.conf.d/50host-access" || true
  touch "$base/.complete"
fi

# --- A copy-on-write root for this run ---------------------------------------------------------
run=$(mktemp -d "$cache/run.XXXXXX")
xvfb_pid=
bus_pid=
program=
cleanup() {
  [[ -z $program ]] || kill -KILL "$program" 2>/dev/null || true
  [[ -z $xvfb_pid ]] || kill "$xvfb_pid" 2>/dev/null || true
  [[ -z $bus_pid ]] || kill "$bus_pid" 2>/dev/null || true
  rm -rf "$run"
}
trap cleanup EXIT
mkdir -p "$run/upper" "$run/work" "$run/root" "$run/bus"
cp "$deb" "$run/"

# Sets up the root's mounts inside the namespace, then runs the command there.
enter_root='
set -euo pipefail
base=$1 run=$2
shift 2
root=$run/root
mount --make-rprivate /
mount -t overlay overlay -o "lowerdir=$base,upperdir=$run/upper,workdir=$run/work" "$root"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount -t sysfs sysfs "$root/sys" 2>/dev/null || mount --rbind /sys "$root/sys"
mount -t tmpfs tmpfs "$root/tmp"
mount --bind "$run/../archives" "$root/var/cache/apt/archives"
mkdir -p "$root/tmp/.X11-unix" "$root/run/test-bus" "$root/run/package"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
mount --bind "$run/bus" "$root/run/test-bus"
mount --bind "$run" "$root/run/package"
ip link set lo up 2>/dev/null || true
exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive "$@"
'
# root_command [--no-network] COMMAND...: sets `root_cmd` to the command line that runs COMMAND
# in the root, in a mount namespace of its own (with --no-network also in network and process
# namespaces: loopback only, and everything it starts ends with it).
root_command() {
  local isolate=()
  if [[ $1 == --no-network ]]; then
    isolate=(--net --pid --kill-child)
    shift
  fi
  root_cmd=(unshare --mount --fork "${isolate[@]}" -- bash -c "$enter_root" enter-root
            "$base" "$run" "$@")
}
in_root() {
  root_command "$@"
  "${root_cmd[@]}"
}

# --- Install as a user would -------------------------------------------------------------------
step "apt-get install ./$(basename "$deb")"
in_root apt-get update -qq >"$run/apt.log" 2>&1 || { cat "$run/apt.log" >&2; fail "apt-get update"; }
in_root apt-get install -y -q "/run/package/$(basename "$deb")" >>"$run/apt.log" 2>&1 ||
  { tail -n 40 "$run/apt.log" >&2; fail "apt-get install"; }
echo "   $(grep -c '^Setting up ' "$run/apt.log") packages set up"

marker=$(in_root grep -a -o 'QUARLE_CLOUD_BUNDLE_KIND[A-Z]\{3\}' "/usr/bin/$package" | sort -u) ||
  fail "the package installed no /usr/bin/$package with a package-kind marker"
[[ $marker == QUARLE_CLOUD_BUNDLE_KINDDEB ]] ||
  fail "the installed executable carries '$marker', not the DEB marker"
echo "   the installed executable carries the DEB marker"
in_root dpkg -L "$package" | grep -v '^/\.$' >"$run/files.txt"

# --- Start the installed program -----------------------------------------------------------------
# Started the way a desktop starts it: the command line of the package's desktop entry.
entry=$(grep -E '^/usr/share/applications/[^/]+\.desktop$' "$run/files.txt" | head -n 1)
[[ -n $entry ]] || fail "the package installed no desktop entry"
exec_line=$(in_root sed -n 's/^Exec=//p' "$entry")
wm_class=$(in_root sed -n 's/^StartupWMClass=//p' "$entry")
read -r -a command <<<"$exec_line"
[[ ${#command[@]} -gt 0 ]] || fail "$entry has no Exec line"

step "starting the installed program on Xvfb: $exec_line (from $entry)"
# The X server and the session bus run outside the root; their sockets are shared with it.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x900x24 \
  3>"$run/display" >"$run/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $run/display ]] && break; sleep 0.1; done
[[ -s $run/display ]] || { cat "$run/xvfb.log" >&2; fail "Xvfb did not start"; }
display=":$(tr -d '\n' <"$run/display")"
# A session bus that starts no services: nothing outside the root is started for the program.
cat >"$run/bus.conf" <<EOF
<busconfig>
  <type>session</type>
  <listen>unix:path=$run/bus/socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$run/bus.conf" --nofork >/dev/null 2>&1 &
bus_pid=$!
for _ in $(seq 50); do [[ -S $run/bus/socket ]] && break; sleep 0.1; done

root_command --no-network /usr/bin/env DISPLAY="$display" NO_AT_BRIDGE=1 \
  DBUS_SESSION_BUS_ADDRESS=unix:path=/run/test-bus/socket "${command[@]}"
"${root_cmd[@]}" >"$run/program.log" 2>&1 &
# unshare passes SIGTERM on to nothing; SIGKILL ends it, and with it the program's namespace.
program=$!
window=
for _ in $(seq 120); do
  window=$(DISPLAY=$display xdotool search --name "^${title}\$" 2>/dev/null | head -n 1) || true
  [[ -n $window ]] && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.5
done
if [[ -z $window ]]; then
  cat "$run/program.log" >&2
  fail "no window titled \"$title\" appeared"
fi
class=$(DISPLAY=$display xprop -id "$window" WM_CLASS)
echo "   window $window: \"$title\", $class"
# Desktops match the window to its entry by this class.
[[ -n $wm_class && $class == *"\"$wm_class\""* ]] ||
  fail "the window's class is not the entry's StartupWMClass \"$wm_class\""
kill -KILL "$program"
wait "$program" 2>/dev/null || true
program=
sed 's/^/   program: /' "$run/program.log"

# --- Purge ---------------------------------------------------------------------------------------
step "apt-get purge $package"
in_root apt-get purge -y -q "$package" >>"$run/apt.log" 2>&1 ||
  { tail -n 20 "$run/apt.log" >&2; fail "apt-get purge"; }
status=$(in_root dpkg-query -W -f '${Status}' "$package" 2>/dev/null) || true
[[ -z $status || $status == *not-installed ]] ||
  fail "dpkg still has the package after the purge: $status"
# Every path the package listed is gone, but for folders that other packages own too.
in_root bash -c 'while IFS= read -r path; do
    [[ -e $path || -L $path ]] || continue
    [[ -d $path && ! -L $path ]] && dpkg-query -S "$path" >/dev/null 2>&1 && continue
    printf "%s\n" "$path"
  done </run/package/files.txt' >"$run/left.txt"
mapfile -t left <"$run/left.txt"
((${#left[@]} == 0)) || fail "the purge left the package's files: ${left[*]}"
echo "   none of the package's $(wc -l <"$run/files.txt") paths is left"
echo "PASS"
