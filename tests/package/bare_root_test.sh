#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# bare_root_test.sh DIR [WORK]: the Debian packages in DIR as a C user who
# has only gcc and pkgconf meets them. In a Debian 12 root of debootstrap's
# minbase with gcc, libc6-dev and pkgconf (what `apt-get install gcc pkgconf`
# brings, less the optional extras), `apt-get install ./*.deb` adds the
# packages and what their Depends name, nothing else; there the README's C
# example is built through pkg-config against the static libraries (the
# plain link line, --static, and all-static with -static) and the shared
# ones, and run; every program and library of the packages finds its shared
# libraries, and the tool signs and verifies. A build host has g++ and with it
# every C++ link-time file, so a dependency the packages lack shows only here
# (a C link stops at `cannot find -lstdc++`).
#
# The root is made once and kept as WORK/base.tar (WORK defaults to
# build/bare-root; it is made again when its package list or mirror
# changes); each run unpacks a fresh copy. Run as root (debootstrap, chroot)
# with a reachable Debian mirror (tests/package/debian_mirror.sh). The last
# line says what apt-get added and what ran; step logs are in WORK.
set -euo pipefail
dir=$(cd "${1:?usage: bare_root_test.sh DIR [WORK]}" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mkdir -p "${2:-$src/build/bare-root}" && cd "${2:-$src/build/bare-root}" && pwd)
root=$work/root
t0=$SECONDS

fail() { echo "bare root: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "run as root (debootstrap, chroot)"
command -v debootstrap >/dev/null || fail "debootstrap is not installed (apt-get install debootstrap)"
shopt -s nullglob
debs=("$dir"/*.deb)
[ ${#debs[@]} -gt 0 ] || fail "no .deb in $dir"

# in_root LOG COMMAND: COMMAND by bash -e in the root, as root, with a plain
# environment; its output appended to WORK/LOG.
in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      /bin/bash -ec "cd /tmp; $2" >>"$work/$1" 2>&1
}
# show LOG: its last lines, to standard error.
show() { tail -n 25 "$work/$1" | sed 's/^/  /' >&2; }

# The base root: gcc's C compiler with the C library's headers, pkgconf, and
# apt's package lists (so that apt-get can resolve the packages' Depends).
mirror=$("$src/tests/package/debian_mirror.sh")
key="bookworm minbase gcc,libc6-dev,pkgconf ${mirror:-default}"
made=cached
if [ ! -f "$work/base.tar" ] || [ "$(cat "$work/base.key" 2>/dev/null)" != "$key" ]; then
  made=made
  rm -rf --one-file-system "$root" "$work/base.tar" "$work/base.key"
  : >"$work/debootstrap.log"
  debootstrap --variant=minbase --include=gcc,libc6-dev,pkgconf bookworm "$root" ${mirror:+"$mirror"} \
      >>"$work/debootstrap.log" 2>&1 || { show debootstrap.log; fail "debootstrap failed (mirror ${mirror:-default})"; }
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  in_root debootstrap.log "apt-get update -q && apt-get clean" ||
    { show debootstrap.log; fail "apt-get update in the new root failed"; }
  tar -C "$root" -cf "$work/base.tar.new" .
  mv "$work/base.tar.new" "$work/base.tar"
  echo "$key" >"$work/base.key"
fi
base_s=$((SECONDS - t0))
rm -rf --one-file-system "$root"
mkdir -p "$root"
tar -C "$root" -xf "$work/base.tar"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/tmp/debs"
cp "${debs[@]}" "$root/tmp/debs/"
cp "$src/tests/install/c/example.c" "$root/tmp/example.c"
chmod -R a+rX "$root/tmp"

# The packages through apt-get, which resolves their Depends from the mirror
# (the lists in base.tar may have aged: on a failure they are fetched anew).
t1=$SECONDS
# shellcheck disable=SC2016  # dpkg-query expands ${Package}
installed() { chroot "$root" dpkg-query -W -f='${Package}\n' | sort; }
installed >"$work/before.txt"
: >"$work/apt.log"
install="apt-get install -y -q --no-install-recommends /tmp/debs/*.deb"
in_root apt.log "$install" || in_root apt.log "apt-get update -q && $install" ||
  { show apt.log; fail "apt-get install of the packages failed (all of its output: $work/apt.log)"; }
installed >"$work/after.txt"
ours=$(for d in "${debs[@]}"; do dpkg-deb -f "$d" Package; done | sort)
added=$(comm -13 "$work/before.txt" "$work/after.txt" | { grep -vxF "$ours" || true; } | paste -sd' ' -)
apt_s=$((SECONDS - t1))

# The C example through pkg-config, each link line as a user types it.
: >"$work/c.log"
# shellcheck disable=SC2016  # expanded in the root
in_root c.log '
  build() {
    local out=$1
    shift
    echo "cc -std=c11 -Wall -Werror example.c -o $out $*"
    cc -std=c11 -Wall -Werror example.c -o "$out" "$@"
    got=$("./$out")
    [ "$got" = "signature of 5449 bytes: valid" ] || { echo "$out printed: $got"; exit 1; }
  }
  build static $(pkg-config --cflags --libs tamok-sign-b)
  build static-pc $(pkg-config --cflags --libs --static tamok-sign-b)
  build all-static -static $(pkg-config --cflags --libs --static tamok-sign-b)
  build shared $(pkg-config --cflags --libs tamok-sign-b-shared)' ||
  { show c.log; fail "the C example did not build or run against the packages in a root with only gcc and pkgconf and what the packages depend on (all of it: $work/c.log)"; }

# Each ELF file of the packages finds its shared libraries, and the tool runs.
: >"$work/run.log"
# shellcheck disable=SC2016
in_root run.log '
  n=0
  for f in $(dpkg -L '"$(echo "$ours" | paste -sd' ' -)"'); do
    [ -f "$f" ] && [ ! -L "$f" ] && [ "$(head -c 4 "$f" | tr -d "\000\177")" = ELF ] || continue
    case $f in *.a) continue ;; esac
    if ldd "$f" | grep "not found"; then echo "$f: a library is missing"; exit 1; fi
    n=$((n + 1))
  done
  echo "ELF files: $n"
  mkdir -m 700 ~/tool && cd ~/tool  # the tool keeps secret keys out of folders others may write
  tamok-sign keygen -W -S B -p k.pub -s k.key
  echo "from the packages" >m.txt
  tamok-sign sign -s k.key m.txt
  tamok-sign verify -p k.pub m.txt' ||
  { show run.log; fail "the packages' programs or libraries did not run in the bare root (all of it: $work/run.log)"; }
elf=$(sed -n 's/^ELF files: //p' "$work/run.log")
[ "${elf:-0}" -gt 0 ] || fail "no program or library found in the packages (dpkg -L)"

echo "bare root: gcc+pkgconf root ($made, $base_s s), apt-get added ${added:-nothing} ($apt_s s);" \
     "the C example linked static (plain, --static, -static) and shared and ran; $elf programs and libraries load, the tool signed and verified ($((SECONDS - t0)) s)"
