#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# chroot_check.sh [WORK]: a new user's first steps on a bare Debian 12,
# replayed in a chroot, with the README's commands taken from README.md as
# they are written:
#
#   1. a minbase Debian 12 with git only (debootstrap; the base system is
#      kept as WORK/base.tar and each run starts from a fresh copy of it);
#   2. the committed HEAD of this tree cloned for the user `dev` (no sudo)
#      and for root;
#   3. as dev: `./dev.sh main` stops and prints the one apt-get line to run
#      as root (apt-get simulates it);
#   4. as root: the quick start block line by line (with the size of /usr
#      and the lines on the terminal after each), then dev's `./dev.sh main`
#      passes; the Install block, a program linked
#      against the shared libraries of /opt/tamok without a run path that
#      runs once the folder is registered as the README says, and
#      `./dev.sh package`; the packages installed with apt-get, used and
#      removed; the Install block once more with make instead of ninja, and
#      its default prefix /usr/local, which needs only ldconfig.
#
# Run by hand, as root, on a Debian or Ubuntu machine with debootstrap and a
# reachable Debian mirror (MIRROR, by default the host's); not part of CI:
# it installs a system and builds the project four times (about 6 minutes
# with TAMOK_JOBS=4 on a fast machine). WORK defaults to build/chroot; each step's output is in
# WORK/logs/, and the last line says which step failed, or that all passed.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mkdir -p "${1:-$src/build/chroot}" && cd "${1:-$src/build/chroot}" && pwd)
# The mirror: MIRROR, else the host's first Debian source, else debootstrap's own.
mirror=${MIRROR:-$({ grep -hs '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list | awk '{ print $2 }'
                     grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{ print $2 }'; } |
                   grep -v security | head -n 1)}
jobs=${TAMOK_JOBS:-4}
root=$work/root
logs=$work/logs
[ "$(id -u)" -eq 0 ] || { echo "chroot_check.sh: run as root (debootstrap, chroot, mount)" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "chroot_check.sh: apt-get install debootstrap" >&2; exit 2; }

# Only /proc is mounted (the base system has its own device nodes), so a
# removal of WORK that misses the unmount touches nothing of the host's.
unmount() {
  mountpoint -q "$root/proc" 2>/dev/null && umount -l "$root/proc"
  return 0
}
trap unmount EXIT
trap 'exit 130' INT TERM

step=setup
fail() { echo "chroot check: FAILED at step '$step': $*" >&2; exit 1; }
# in_root USER COMMAND: COMMAND by bash -e in the chroot, as USER, in USER's
# clone, with a plain environment; output to logs/<step>.log.
in_root() {
  local user=$1 home=/root
  [ "$user" = root ] || home=/home/$user
  local t0=$SECONDS rc=0
  echo "== $step ($user): $2" | tee -a "$logs/steps.log"
  chroot "$root" /usr/bin/env -i HOME="$home" LANG=C.UTF-8 TERM=dumb TAMOK_JOBS="$jobs" \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      /usr/sbin/runuser -u "$user" -- /bin/bash -ec "cd ~/tamok-sign; $2" >"$logs/$step.log" 2>&1 || rc=$?
  echo "   exit $rc after $((SECONDS - t0)) s" | tee -a "$logs/steps.log"
  return $rc
}
# readme_block HEADING: the first ```sh block under the README's "## HEADING".
readme_block() {
  awk -v h="## $1" '$0 == h { on = 1; next }
                    on == 1 && /^## / { exit }
                    on == 1 && /^```sh$/ { on = 2; next }
                    on == 2 && /^```$/ { exit }
                    on == 2 { print }' "$src/README.md"
}

# 1. The base system.
if [ ! -f "$work/base.tar" ]; then
  rm -rf "$work/base"
  debootstrap --variant=minbase --include=git,ca-certificates bookworm "$work/base" ${mirror:+"$mirror"} >"$work/debootstrap.log" 2>&1 ||
    { tail -n 20 "$work/debootstrap.log"; fail "debootstrap"; }
  tar -C "$work/base" -cf "$work/base.tar" .
  rm -rf "$work/base"
fi
unmount
rm -rf --one-file-system "$root" "$logs"
mkdir -p "$root" "$logs"
tar -C "$root" -xf "$work/base.tar"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
echo "base: $(cat "$root/etc/debian_version"), /usr $(du -sh "$root/usr" | cut -f1)" | tee "$logs/steps.log"
if chroot "$root" sh -c 'command -v sudo' >/dev/null; then fail "the base system has sudo"; fi

# 2. The clones.
chroot "$root" useradd -m -s /bin/bash dev
git clone -q "$src" "$root/root/tamok-sign"
git clone -q "$src" "$root/home/dev/tamok-sign"
chroot "$root" chown -R dev:dev /home/dev/tamok-sign
echo "commit: $(git -C "$src" rev-parse HEAD)" | tee -a "$logs/steps.log"

# 3. A user without root and without sudo, on the bare system: the job stops
# and prints the line to run as root, which names packages apt-get knows.
step=user-main-bare
if in_root dev "./dev.sh main"; then fail "./dev.sh main passed without a compiler"; fi
line=$(grep -x '  apt-get install -y --no-install-recommends .*' "$logs/$step.log") ||
  fail "no apt-get line in $logs/$step.log"
[ "$(grep -c 'apt-get install' "$logs/$step.log")" -eq 1 ] || fail "more than one apt-get line"
echo "   printed:$line" | tee -a "$logs/steps.log"
step=apt-get-line-simulated
chroot "$root" /bin/bash -ec "apt-get update -q && ${line/install/install -s}" >"$logs/$step.log" 2>&1 ||
  fail "$line"

# 4. Root: the quick start line by line, verbatim, on the bare system.
n=0
while IFS= read -r cmd; do
  [ -n "$cmd" ] || continue
  n=$((n + 1))
  step=quick-start-$n
  in_root root "$cmd" || fail "see $logs/$step.log"
  echo "   /usr now $(du -sh "$root/usr" | cut -f1); terminal lines: $(wc -l <"$logs/$step.log")" | tee -a "$logs/steps.log"
  grep -E '^dev.sh: |^Success!|^100% tests passed|^Total Test time' "$logs/$step.log" | sed 's/^/   /' | tee -a "$logs/steps.log"
done < <(readme_block "Quick start")
[ "$n" -gt 0 ] || fail "no sh block under '## Quick start'"
grep -q '^Success!' "$logs"/quick-start-*.log || fail "./dev.sh main printed no Success!"
grep -q '^100% tests passed' "$logs"/quick-start-*.log || fail "not every test passed"

# The user's job once root has installed the packages.
step=user-main
in_root dev "./dev.sh main" || fail "see $logs/$step.log"
grep -q '^Success!' "$logs/$step.log" || fail "no Success! in $logs/$step.log"

step=install
block=$(readme_block "Install")
[ -n "$block" ] || fail "no sh block under '## Install'"
in_root root "$block" || fail "see $logs/$step.log"
libdir=$(cd "$root" && find opt/tamok -name libtamok_sign_b.so.0 -printf '/%h\n' | head -1)
[ -n "$libdir" ] || fail "no libtamok_sign_b.so.0 under /opt/tamok"

# The README's remedy for a non-system prefix: before it the program stops,
# after it runs.
step=non-system-prefix
in_root root "
  export PKG_CONFIG_PATH=$libdir/pkgconfig
  cc -std=c11 tests/install/c/example.c -o /tmp/example \$(pkg-config --cflags --libs tamok-sign-b-shared)
  if /tmp/example; then echo 'ran before ldconfig knew the folder'; exit 1; fi
  echo $libdir > /etc/ld.so.conf.d/tamok.conf && ldconfig
  test \"\$(/tmp/example)\" = 'signature of 5449 bytes: valid'" || fail "see $logs/$step.log"

step=package
in_root root "./dev.sh package" || fail "see $logs/$step.log"
grep -q '^package test: ' "$logs/$step.log" || fail "no package test line in $logs/$step.log"
grep -E '^[WE]: ' "$logs/$step.log" | sed 's/^/   lintian /' | tee -a "$logs/steps.log" || true
grep '^package test: ' "$logs/$step.log" | sed 's/^/   /' | tee -a "$logs/steps.log"

# The packages installed as the README says, and used from the system's
# folders (the /opt/tamok registration of above withdrawn first).
step=package-install
in_root root "
  rm /etc/ld.so.conf.d/tamok.conf && ldconfig
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q ./build/package/*.deb
  cc -std=c11 tests/install/c/example.c -o /tmp/example \$(pkg-config --cflags --libs tamok-sign-b-shared)
  ldd /tmp/example | grep -qE '=> (/usr)?/lib/[^ ]*/libtamok_sign_b\\.so\\.0'
  test \"\$(/tmp/example)\" = 'signature of 5449 bytes: valid'
  cd /tmp && tamok-sign keygen -W -S C -p k.pub -s k.key && echo installed >m && tamok-sign sign -s k.key m
  tamok-sign verify -p k.pub m | grep -q '^Signature verified'
  apt-get remove -y -q tamok-sign libtamok-sign-dev libtamok-sign0
  ! ls /usr/lib/*/libtamok_* 2>/dev/null" || fail "see $logs/$step.log"

# The Install block on a machine with make and without ninja, in a fresh
# clone (a build folder keeps the generator it was configured with).
step=install-with-make
chroot "$root" /bin/bash -ec "DEBIAN_FRONTEND=noninteractive apt-get install -y -q make && apt-get remove -y -q ninja-build" \
  >"$logs/$step-packages.log" 2>&1 || fail "see $logs/$step-packages.log"
rm -rf --one-file-system "$root/root/tamok-sign" "$root/opt/tamok"
git clone -q "$src" "$root/root/tamok-sign"
in_root root "$(readme_block "Install")" || fail "see $logs/$step.log"
grep -q 'Unix Makefiles\|Makefile' "$root/root/tamok-sign/build/default/CMakeCache.txt" || fail "the build did not use make"
[ -f "$root/opt/tamok/include/tamok/sign.hpp" ] || fail "nothing installed to /opt/tamok"

# The default prefix /usr/local: the loader's configuration lists it, so a
# plain ldconfig after installing is all a program without a run path needs.
step=default-prefix
in_root root "
  cmake --install build/default >/dev/null
  export PKG_CONFIG_PATH=/usr/local/lib/pkgconfig
  cc -std=c11 tests/install/c/example.c -o /tmp/example \$(pkg-config --cflags --libs tamok-sign-b-shared)
  if /tmp/example; then echo 'ran before ldconfig'; exit 1; fi
  ldconfig
  test \"\$(/tmp/example)\" = 'signature of 5449 bytes: valid'
  ldd /tmp/example | grep -q '=> /usr/local/lib/libtamok_sign_b\\.so\\.0'" || fail "see $logs/$step.log"

echo "chroot check: all steps passed (logs in $logs)" | tee -a "$logs/steps.log"
