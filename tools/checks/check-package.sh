#!/usr/bin/env bash
# The Debian package end to end:
#   1. builds (cpack packs a complete build) and makes it with `cpack -G DEB` in the
#      build folder;
#   2. lintian on the package: no error and no warning;
#   3. installs it with apt into a clean Debian 12 root (debootstrap, minbase), which
#      fetches the dependencies dpkg-shlibdeps computed, then runs there
#      `dulvane-render --piece 1:1` (the recording is checked here) and `lv2ls` (the
#      plug-in must be listed), and checks that the libraries the application opens at
#      run time are installed.
#
#   tools/checks/check-package.sh [BUILD_DIR]
#
# Default build folder: build. Needs root (debootstrap, chroot) and the network for the
# Debian mirror. The minbase root is made once and kept as a tarball in
# ${DULVANE_CACHE:-~/.cache/dulvane}/bookworm-minbase.tar; every run unpacks a fresh copy
# into a scratch folder. The first run takes several minutes, later ones about one.
# Exits 0 when all passed.
set -uo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build}
check_name="Package check"
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
cache=${DULVANE_CACHE:-$HOME/.cache/dulvane}
base="$cache/bookworm-minbase.tar"

scratch=$(mktemp -d)
root="$scratch/root"
cleanup() {
  local status=$?
  set +e
  for m in dev/pts dev proc; do mountpoint -q "$root/$m" 2>/dev/null && umount -l "$root/$m"; done
  rm -rf --one-file-system "$scratch"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
step() { printf '%s: %s\n' "$check_name" "$*"; }
fail() { printf '%s: FAILED: %s\n' "$check_name" "$*" >&2; exit 1; }

[[ $(id -u) -eq 0 ]] || fail "needs root (debootstrap and chroot)"
tools/install-deps.sh debootstrap lintian dpkg-dev >/dev/null || fail "could not install debootstrap, lintian and dpkg-dev"

# --- 1. The package ------------------------------------------------------------------------
step "building and packaging in $build"
export CCACHE_BASEDIR="$PWD"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null || fail "cmake could not configure $build"
cmake --build "$build" -j "$(nproc)" >"$scratch/build.log" 2>&1 \
  || { tail -n 30 "$scratch/build.log" >&2; fail "the build failed"; }
rm -f "$build"/dulvane-single_*.deb
(cd "$build" && cpack -G DEB) >"$scratch/cpack.log" 2>&1 || { tail -n 30 "$scratch/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$build"/dulvane-single_*.deb 2>/dev/null | head -n1)
[[ -n "$deb" ]] || fail "cpack made no package"
deb=$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")
step "$(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"

# --- 2. lintian ----------------------------------------------------------------------------
# No error and no warning. Informational tags that remain (shown, not judged):
# hardening-no-bindnow and hardening-no-fortify-functions (the build uses its own
# flags, not dpkg-buildflags') and a spelling note on a word inside a framework string.
step "lintian $(basename "$deb")"
lintian --no-cfg --display-info "$deb" >"$scratch/lintian.log" 2>&1
cp "$scratch/lintian.log" "$build/lintian.log"
errors=$(grep -c '^E: ' "$scratch/lintian.log")
warnings=$(grep -c '^W: ' "$scratch/lintian.log")
grep '^[EWI]: ' "$scratch/lintian.log" | sed 's/^/  /'
((errors == 0 && warnings == 0)) || fail "lintian reports $errors error(s) and $warnings warning(s) (see $build/lintian.log)"
step "lintian: 0 errors, 0 warnings"

# --- 3. A clean Debian 12 root ---------------------------------------------------------------
if [[ ! -s "$base" ]]; then
  step "making the minbase root once (debootstrap bookworm from $mirror)"
  mkdir -p "$cache" "$scratch/base"
  debootstrap --variant=minbase bookworm "$scratch/base" "$mirror" >"$scratch/debootstrap.log" 2>&1 \
    || { tail -n 20 "$scratch/debootstrap.log" >&2; fail "debootstrap failed"; }
  tar -C "$scratch/base" -cf "$base.part" . && mv "$base.part" "$base" || fail "could not keep the root in $base"
  rm -rf --one-file-system "$scratch/base"
fi
mkdir -p "$root"
tar -C "$root" -xf "$base" || fail "could not unpack $base"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc" || fail "could not mount /proc in the root"
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

step "apt-get install ./$(basename "$deb") lilv-utils in the clean root"
in_root apt-get update -qq >"$scratch/apt.log" 2>&1 || { tail -n 20 "$scratch/apt.log" >&2; fail "apt-get update failed in the root"; }
DEBIAN_FRONTEND=noninteractive in_root apt-get install -y --no-install-recommends \
  "/tmp/$(basename "$deb")" lilv-utils >>"$scratch/apt.log" 2>&1 \
  || { tail -n 30 "$scratch/apt.log" >&2; fail "the package did not install in the clean root"; }
in_root dpkg -s dulvane-single | grep '^Status: install ok installed' >/dev/null || fail "dpkg does not list the package as installed"

step "dulvane-render --piece 1:1 in the clean root"
in_root dulvane-render --piece 1:1 --out /tmp/piece.wav >"$scratch/render.log" 2>&1 \
  || { cat "$scratch/render.log" >&2; fail "dulvane-render failed in the clean root"; }
sed 's/^/  /' "$scratch/render.log"
timeout 300 python3 tools/checks/check-recording.py "$root/tmp/piece.wav" --min-peak -30 \
  || fail "the piece rendered in the clean root is not healthy"

step "lv2ls in the clean root"
in_root lv2ls >"$scratch/lv2ls.log" 2>&1 || { cat "$scratch/lv2ls.log" >&2; fail "lv2ls failed"; }
grep -qxF https://dulvane.invalid/plugins/single "$scratch/lv2ls.log" \
  || { cat "$scratch/lv2ls.log" >&2; fail "lv2ls does not list https://dulvane.invalid/plugins/single"; }
sed 's/^/  /' "$scratch/lv2ls.log"

# The libraries the framework opens at run time (the window's X11 libraries, JACK).
# The cache is listed once into a file: `grep -q` on a pipe stops reading at its first
# match, and under pipefail the writer's broken pipe would count as a missing library.
in_root ldconfig -p >"$scratch/ldconfig.txt" 2>&1 || fail "ldconfig -p failed in the root"
missing=()
for lib in libX11.so.6 libXext.so.6 libXcursor.so.1 libXinerama.so.1 libXrender.so.1 libXrandr.so.2 libjack.so.0; do
  grep -q "$lib " "$scratch/ldconfig.txt" || missing+=("$lib")
done
((${#missing[@]} == 0)) || fail "libraries the application opens are missing in the root: ${missing[*]}"
for path in /usr/bin/dulvane-single /usr/share/applications/dulvane-single.desktop \
            /usr/share/icons/hicolor/48x48/apps/dulvane-single.png /usr/share/man/man1/dulvane-single.1.gz \
            /usr/lib/vst3/DulvaneSingle.vst3; do
  [[ -e "$root$path" ]] || fail "$path is not installed"
done
step "passed ($(basename "$deb"): lintian 0 errors and 0 warnings; installed and played in a clean Debian 12 root)"
