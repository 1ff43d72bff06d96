#!/usr/bin/env bash
# Tries the two commands as a new user on a bare machine would: in a minimal Debian 12
# root (debootstrap --variant=minbase bookworm) with git, sudo and a user of its own, a
# clone of this repository's committed HEAD runs ./test.sh, then ./run.sh without a
# display, which must say how to render instead. Prints the time each step took.
#   tools/checks/fresh-check.sh [--keep] [--rebootstrap]
#     --keep          leave the root in place afterwards (for a look inside)
#     --rebootstrap   bootstrap the cached minimal root again
# Needs root (chroot and mounts) and the network (deb.debian.org). The bootstrapped root
# is cached in ~/.cache/dulvane/fresh-check/ (or $DULVANE_FRESH_CACHE); every run starts
# from a fresh copy of it, with no packages of the project and no compiler cache, so the
# build is a cold one (about fifteen minutes on two cores). Logs stay beside the cache.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD

keep=0
rebootstrap=0
for arg in "$@"; do
  case $arg in
    --keep) keep=1 ;;
    --rebootstrap) rebootstrap=1 ;;
    *) echo "usage: tools/checks/fresh-check.sh [--keep] [--rebootstrap]" >&2; exit 2 ;;
  esac
done

if [[ $(id -u) -ne 0 ]]; then
  exec sudo --preserve-env=DULVANE_FRESH_CACHE "$0" "$@"
fi

cache=${DULVANE_FRESH_CACHE:-$HOME/.cache/dulvane/fresh-check}
pristine=$cache/bookworm-minbase
root=$cache/root
user=newcomer
mirror=http://deb.debian.org/debian
mkdir -p "$cache"

commit=$(git -C "$repo" rev-parse HEAD)
if [[ -n $(git -C "$repo" status --porcelain --untracked-files=no) ]]; then
  echo "Note: uncommitted changes are not checked; the clone is of the committed HEAD ${commit:0:12}."
fi

seconds() { date +%s; }
minutes() { awk -v s="$1" 'BEGIN { printf "%.1f min", s / 60 }'; }

# The mounts under the root, deepest first.
mounts_under_root() {
  awk -v r="$root/" 'index($2 "/", r) == 1 { print $2 }' /proc/self/mounts | sort -r
}

cleanup() {
  local m
  for m in $(mounts_under_root); do
    umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true
  done
  if [[ -n $(mounts_under_root) ]]; then
    echo "Still mounted under $root; left in place:" >&2
    mounts_under_root >&2
  elif ((keep == 0)); then
    # --one-file-system: never into anything still mounted inside.
    rm -rf --one-file-system "$root"
  fi
}

if ! command -v debootstrap >/dev/null 2>&1; then
  echo "Installing debootstrap"
  DEBIAN_FRONTEND=noninteractive apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap >/dev/null
fi

start=$(seconds)
if ((rebootstrap)) || [[ ! -x $pristine/bin/bash ]]; then
  echo "== Bootstrapping a minimal Debian 12 into $pristine"
  rm -rf --one-file-system "$pristine" "$pristine.partial"
  debootstrap --variant=minbase bookworm "$pristine.partial" "$mirror" >"$cache/debootstrap.log" 2>&1 || {
    tail -n 30 "$cache/debootstrap.log" >&2
    echo "debootstrap failed (log: $cache/debootstrap.log)" >&2
    exit 1
  }
  mv "$pristine.partial" "$pristine"
fi

echo "== A fresh copy of the minimal root"
[[ -z $(mounts_under_root) ]] || { echo "Something is still mounted under $root:" >&2; mounts_under_root >&2; exit 1; }
rm -rf --one-file-system "$root"
trap cleanup EXIT
trap 'exit 130' INT TERM HUP
cp -a "$pristine" "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
echo "127.0.1.1 $(hostname)" >>"$root/etc/hosts"  # as an installed system has it (sudo asks)
# Services are not started inside a root that runs no init.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --make-rslave "$root/sys"
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"
# Shared memory of its own (JACK keeps its server there), apart from the machine's.
mount -t tmpfs -o mode=1777 shm "$root/dev/shm"

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }

echo "== git, sudo and a user, as a new user has them"
in_root bash -c "export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq --no-install-recommends git sudo ca-certificates >/dev/null
  useradd --create-home --shell /bin/bash $user
  echo '$user ALL=(ALL) NOPASSWD:ALL' >/etc/sudoers.d/$user && chmod 0440 /etc/sudoers.d/$user" \
  >"$cache/setup.log" 2>&1 || { tail -n 30 "$cache/setup.log" >&2; exit 1; }

home=$root/home/$user
git clone --quiet --no-local --no-checkout "$repo" "$home/dulvane"
git -C "$home/dulvane" checkout --quiet --detach "$commit"
in_root chown -R "$user:$user" "/home/$user/dulvane"
setup_done=$(seconds)
echo "   ready after $(minutes $((setup_done - start)))"

as_user() { in_root runuser --login "$user" --command "cd ~/dulvane && $*"; }

echo "== ./test.sh (log: $cache/test.log)"
test_status=0
as_user ./test.sh >"$cache/test.log" 2>&1 || test_status=$?
tests_done=$(seconds)
summary=$(grep -E 'tests passed|tests failed' "$cache/test.log" | tail -n 1 || true)
echo "   ${summary:-no test summary (the build or the install failed)}; exit status $test_status," \
     "$(minutes $((tests_done - setup_done)))"
if ((test_status != 0)); then
  sed -n '/The following tests FAILED/,$p' "$cache/test.log" | head -n 40
  grep -q 'The following tests FAILED' "$cache/test.log" || tail -n 40 "$cache/test.log"
fi

echo "== ./run.sh without a display (log: $cache/run.log)"
run_status=0
as_user timeout 1200 ./run.sh >"$cache/run.log" 2>&1 || run_status=$?
run_done=$(seconds)
run_ok=0
if ((run_status == 1)) && grep -q 'dulvane-render' "$cache/run.log"; then
  run_ok=1
  echo "   it says how to render instead ($(minutes $((run_done - tests_done)))):"
  grep -A3 'No display found' "$cache/run.log" | sed 's/^/   | /'
else
  echo "   unexpected: exit status $run_status" >&2
  tail -n 20 "$cache/run.log" >&2
fi

echo "== Fresh Debian 12, commit ${commit:0:12}: setup $(minutes $((setup_done - start)))," \
     "./test.sh $(minutes $((tests_done - setup_done))) (${summary:-no summary}), ./run.sh" \
     "$( ((run_ok)) && echo "points to the render tool" || echo FAILED ), total $(minutes $((run_done - start)))"
((test_status == 0 && run_ok))
