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
#      and the lines on the terminal after each); once its `./dev.sh main`
#      has installed the build tools, dev's `./dev.sh test` without the test
#      packages must exit non-zero or say in its last line what it left out,
#      and root's Install block, without libsodium, installs no tool and
#      says so in its last line, naming libsodium-dev; then dev's
#      `./dev.sh main` passes;
#   5. the Install block, then the README's C, C++ and Python examples as a
#      user follows them: the blocks below their markers saved as files in a
#      new folder (the Python one in dev's clone), the commands block run
#      as written (its lines marked "# as root" by root, the rest by dev),
#      each printing what the README says;
#   6. a program linked against the shared libraries of /opt/tamok without
#      a run path, which runs once the folder is registered as the README
#      says; `./dev.sh package`, whose package test installs the packages
#      into a root with only gcc and pkgconf made by debootstrap inside this
#      one and builds the C example there; the packages installed with
#      apt-get, used and removed; the Install block once more with make
#      instead of ninja, and its default prefix /usr/local, which needs only
#      ldconfig.
#
# Run by hand, as root, on a Debian or Ubuntu machine with debootstrap and a
# reachable Debian mirror (MIRROR, by default the host's); not part of CI:
# it installs a system and builds the project six times (about 7 minutes
# with TAMOK_JOBS=4 on a fast machine once WORK/base.tar is kept). WORK defaults to build/chroot; each step's output is in
# WORK/logs/, and the last line says which step failed, or that all passed.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mkdir -p "${1:-$src/build/chroot}" && cd "${1:-$src/build/chroot}" && pwd)
mirror=$("$src/tests/package/debian_mirror.sh")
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
# doc_block MARKER: the fenced block right below the line "<!-- MARKER -->"
# in README.md or a page of docs/ (the rule by which the install and Python
# tests read their blocks); fails when no page has it.
doc_block() {
  local page
  for page in "$src/README.md" "$src"/docs/*.md; do
    [ -f "$page" ] || continue
    awk -v m="<!-- $1 -->" '$0 == m { on = 1; next }
                            on == 1 && /^```/ { on = 2; found = 1; next }
                            on == 1 { exit }
                            on == 2 && /^```$/ { exit }
                            on == 2 { print }
                            END { exit !found }' "$page" && return 0
  done
  return 1
}
# readme_example DIR EXPECTED FILE=MARKER... COMMANDS-MARKER: a README
# example as a user follows it: each file block saved under its name in dev's
# new folder ~/DIR (DIR tamok-sign: dev's clone), then the commands block,
# its lines marked "# as root" run by root first (answering apt-get's
# question yes), the others as one script by dev in that folder, whose
# output must have the line EXPECTED.
readme_example() {
  local dir=$1 want=$2 block cmds f
  shift 2
  mkdir -p "$root/home/dev/$dir"
  while [ $# -gt 1 ]; do
    f=${1%%=*}
    block=$(doc_block "${1#*=}") || fail "no block below <!-- ${1#*=} -->"
    printf '%s\n' "$block" >"$root/home/dev/$dir/$f"
    shift
  done
  chroot "$root" chown -R dev:dev "/home/dev/$dir"
  cmds=$(doc_block "$1") || fail "no block below <!-- $1 -->"
  local as_root='#[[:space:]]*as root[[:space:]]*$'
  if grep -qE "$as_root" <<<"$cmds"; then
    local user_step=$step
    step=$user_step-root
    in_root root "yes | {
$(grep -E "$as_root" <<<"$cmds")
}" || fail "see $logs/$step.log"
    step=$user_step
  fi
  in_root dev "cd ~/$dir; $(grep -vE "$as_root" <<<"$cmds")" || fail "see $logs/$step.log"
  grep -qxF "$want" "$logs/$step.log" || fail "no line '$want' in $logs/$step.log"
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
  # Once root has the build tools (./dev.sh main installs only those), the
  # user's full test run without the test packages: it must not pass for a
  # full one, by its exit status or by its last line.
  if [[ $cmd == "./dev.sh main"* ]]; then
    step=user-test-without-test-packages
    rc=0
    in_root dev "./dev.sh test" || rc=$?
    last=$(grep -v '^[[:space:]]*$' "$logs/$step.log" | tail -n 1)
    echo "   last line: $last" | tee -a "$logs/steps.log"
    if [ "$rc" -eq 0 ] && ! grep -qiE 'left out|not run|skipped' <<<"$last"; then
      fail "./dev.sh test without the test packages exited 0, and its last line does not say what was left out"
    fi
    # The Install block without libsodium: no tool, and the install's last
    # line says so and names the package (the folders are then removed, so
    # that the Install step below starts afresh).
    step=install-without-libsodium
    in_root root "$(readme_block "Install")" || fail "see $logs/$step.log"
    last=$(grep -v '^[[:space:]]*$' "$logs/$step.log" | tail -n 1)
    echo "   last line: $last" | tee -a "$logs/steps.log"
    [ ! -e "$root/opt/tamok/bin/tamok-sign" ] || fail "the tool was installed without libsodium"
    grep -q 'libsodium-dev' <<<"$last" || fail "the install's last line does not name libsodium-dev"
    rm -rf --one-file-system "$root/opt/tamok" "$root/root/tamok-sign/build/default"
  fi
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

# The README's examples after the Install block, as written: C through
# pkg-config, C++ through find_package, Python in a virtual environment.
step=readme-c
readme_example c-example "signature of 5449 bytes: valid" \
  example.c="tests/install/c/example.c" "tests/install: the C example's commands"
step=readme-cxx
readme_example cxx-example "set B, signature of 5449 bytes: valid" \
  example.cpp="tests/install/cxx_readme" CMakeLists.txt="tests/install: the C++ example's CMakeLists.txt" \
  "tests/install: the C++ example's commands"
step=readme-python
readme_example tamok-sign "a changed message does not verify" \
  example.py="python/tests/test_readme.py runs this example" "python: the commands before the example"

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
# Its root with only gcc and pkgconf, made by debootstrap inside this one.
grep -q '^package test: .*; gcc+pkgconf root' "$logs/$step.log" || fail "the package test left out the gcc+pkgconf root"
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
  mkdir -m 700 ~/tool && cd ~/tool  # the tool keeps secret keys out of folders others may write
  tamok-sign keygen -W -S C -p k.pub -s k.key && echo installed >m && tamok-sign sign -s k.key m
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
