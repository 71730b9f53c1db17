#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# package_test.sh DIR: the Debian packages that cpack wrote into DIR, checked
# as a user of them would meet them. Their control fields (names, one
# version, the development package depending on exactly its runtime and on
# the C++ library's development files), no file in two packages; then,
# unpacked into a scratch root, C programs built through pkg-config (static,
# shared, the set chosen at run time) and the README's C++ example through
# find_package (static and shared) against that root, each run; the packaged
# tool signing and verifying a file; and, as root, the packages installed by
# apt-get into a root with only gcc and pkgconf, where the C example links
# and runs (bare_root_test.sh).
set -euo pipefail
dir=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$dir/package-test
rm -rf "$work" && mkdir -p "$work"
root=$work/root

fail() { echo "package test: $*" >&2; exit 1; }
field() { dpkg-deb -f "$1" "$2"; }

shopt -s nullglob
runtime=("$dir"/libtamok-sign0_*.deb)
dev=("$dir"/libtamok-sign-dev_*.deb)
tool=("$dir"/tamok-sign_*.deb)
provider=("$dir"/tamok-sign-provider_*.deb)
[ ${#runtime[@]} -eq 1 ] && [ ${#dev[@]} -eq 1 ] && [ ${#tool[@]} -eq 1 ] && [ ${#provider[@]} -eq 1 ] ||
  fail "expected one each of libtamok-sign0, libtamok-sign-dev, tamok-sign and tamok-sign-provider in $dir"

version=$(sed -n 's/^#define TAMOK_SIGN_VERSION_STRING "\(.*\)"$/\1/p' "$dir/include/tamok/version.h")
[ -n "$version" ] || fail "no TAMOK_SIGN_VERSION_STRING in $dir/include/tamok/version.h"
for deb in "${runtime[0]}" "${dev[0]}" "${tool[0]}" "${provider[0]}"; do
  [ "$(field "$deb" Version)" = "$version" ] || fail "$(basename "$deb"): version $(field "$deb" Version), not $version"
done
# The development package: its runtime of exactly this version, and the C++
# library's link-time files that the static libraries' link lines name
# (-lstdc++), those of the compiler that built them first.
dev_depends=$(field "${dev[0]}" Depends)
[[ $dev_depends == "libtamok-sign0 (= $version), libstdc++-"[0-9]*"-dev | libstdc++-dev" ]] ||
  fail "libtamok-sign-dev depends on '$dev_depends', not on exactly libtamok-sign0 $version and libstdc++-N-dev"
if field "${tool[0]}" Depends | grep -q libtamok; then
  fail "tamok-sign (linked statically) depends on a library package: $(field "${tool[0]}" Depends)"
fi
if field "${provider[0]}" Depends | grep -q libtamok; then
  fail "tamok-sign-provider (linked statically) depends on a library package: $(field "${provider[0]}" Depends)"
fi
field "${provider[0]}" Depends | grep -q 'libssl3' || fail "tamok-sign-provider does not depend on libssl3 (libcrypto)"
# The files of each package, one per line (no folders).
for name in runtime dev tool provider; do
  deb=${name}[0]
  dpkg-deb -c "${!deb}" | awk '$6 !~ /\/$/ { print substr($6, 2) }' >"$work/$name.files"
done
grep -qx '/usr/lib/.*/libtamok_sign_b\.so\.0' "$work/runtime.files" || fail "libtamok-sign0 lacks libtamok_sign_b.so.0"
if grep -q '\.a$\|/include/\|\.so$' "$work/runtime.files"; then
  fail "libtamok-sign0 holds development files"
fi
dups=$(sort "$work"/*.files | uniq -d)
[ -z "$dups" ] || fail "files in two packages: $dups"
for f in /usr/bin/tamok-sign /usr/share/man/man1/tamok-sign.1.gz /usr/share/bash-completion/completions/tamok-sign; do
  grep -qxF "$f" "$work/tool.files" || fail "tamok-sign lacks $f"
done
for f in /usr/share/man/man3/tamok-sign.3.gz /usr/include/tamok/sign_any.h; do
  grep -qxF "$f" "$work/dev.files" || fail "libtamok-sign-dev lacks $f"
done

modules_dir=$(openssl version -m | sed -n 's/^MODULESDIR: "\(.*\)"$/\1/p')
[ -n "$modules_dir" ] || fail "openssl version -m names no modules folder"
grep -qxF "$modules_dir/tamok.so" "$work/provider.files" ||
  fail "tamok-sign-provider does not install $modules_dir/tamok.so: $(cat "$work/provider.files")"
for deb in "${runtime[0]}" "${dev[0]}" "${tool[0]}" "${provider[0]}"; do dpkg-deb -x "$deb" "$root"; done
libdir=$(dirname "$(find "$root/usr/lib" -name libtamok_common.so.0 | head -1)")
[ -d "$libdir" ] || fail "no libtamok_common.so.0 under $root/usr/lib"

# run PROGRAM EXPECTED [ARGS...]: the program's output must equal EXPECTED.
run() {
  local prog=$1 want=$2 got
  shift 2
  got=$(LD_LIBRARY_PATH=$libdir "$prog" "$@") || fail "$prog $* failed"
  [ "$got" = "$want" ] || fail "$prog printed '$got', expected '$want'"
}

# C through pkg-config: the .pc files find their prefix from their own folder.
export PKG_CONFIG_LIBDIR=$libdir/pkgconfig PKG_CONFIG_PATH=
cc=${CC:-cc}
for kind in "" -shared; do
  # shellcheck disable=SC2046
  $cc -std=c11 -Wall -Werror "$src/tests/install/c/example.c" -o "$work/example$kind" \
      $(pkg-config --cflags --libs "tamok-sign-b$kind")
  run "$work/example$kind" "signature of 5449 bytes: valid"
  # shellcheck disable=SC2046
  $cc -std=c11 -Wall -Werror "$src/tests/install/c/any.c" -o "$work/any$kind" \
      $(pkg-config --cflags --libs "tamok-sign$kind")
  run "$work/any$kind" "set C: pk 5184 sk 11776 sn 14713: signed and verified" c
done
readelf -d "$work/example-shared" | grep -q 'NEEDED.*libtamok_sign_b\.so\.0' || fail "example-shared does not load libtamok_sign_b.so.0"

# The README's C++ example through find_package, no standard set by the consumer.
awk '/^<!-- tests\/install\/cxx_readme -->$/ { on = 1; next }
     on == 1 && /^```/ { on = 2; next }
     on == 2 && /^```/ { exit }
     on == 2 { print }' "$src/README.md" >"$work/example.cpp"
[ -s "$work/example.cpp" ] || fail "no C++ example in README.md"
gen=("Unix Makefiles")
command -v ninja >/dev/null && gen=(Ninja)
for shared in OFF ON; do
  cmake -S "$src/tests/install/cxx_readme" -B "$work/cxx_$shared" -G "${gen[0]}" -DCMAKE_PREFIX_PATH="$root/usr" \
        -DTAMOK_SHARED=$shared -DEXAMPLE="$work/example.cpp" >"$work/cxx_$shared.log" 2>&1 ||
    { cat "$work/cxx_$shared.log"; fail "configuring the C++ example failed"; }
  cmake --build "$work/cxx_$shared" >>"$work/cxx_$shared.log" 2>&1 ||
    { cat "$work/cxx_$shared.log"; fail "building the C++ example failed"; }
  run "$work/cxx_$shared/example" "set B, signature of 5449 bytes: valid"
done

# The packaged tool.
(
  cd "$work"
  t=$root/usr/bin/tamok-sign
  "$t" keygen -W -S A -p k.pub -s k.key
  echo "packaged" >m.txt
  "$t" sign -s k.key m.txt
  out=$("$t" verify -p k.pub m.txt) || fail "the packaged tool did not verify its signature"
  [[ $out == "Signature verified"* ]] || fail "the packaged tool's verify printed: $out"
  echo "changed" >m.txt
  if "$t" verify -p k.pub m.txt >/dev/null 2>&1; then fail "the packaged tool verified a changed file"; fi
)
# The provider: the user's commands and the provider tests against the
# packaged module; the C example of docs/openssl.md, linked with libcrypto only.
module=$root$modules_dir/tamok.so
"$src/tests/provider/provider_test.sh" "$module" "$work/provider" nm "$(command -v openssl)" "$src/README.md" ||
  fail "the provider tests failed against the packaged tamok.so"
awk '/^<!-- tests\/install\/provider_readme -->$/ { on = 1; next }
     on == 1 && /^```/ { on = 2; next }
     on == 2 && /^```/ { exit }
     on == 2 { print }' "$src/docs/openssl.md" >"$work/provider_example.c"
[ -s "$work/provider_example.c" ] || fail "no provider C example in docs/openssl.md"
$cc -std=c11 -Wall -Werror "$work/provider_example.c" -o "$work/provider_example" -lcrypto
got=$(OPENSSL_MODULES=$root$modules_dir "$work/provider_example") || fail "the provider C example failed"
[ "$got" = "signature of 5449 bytes: valid" ] || fail "the provider C example printed '$got'"

# The packages' Depends, shown complete in a root with only gcc and pkgconf.
# That needs root (debootstrap, chroot); CI runs as root, and there it may
# not be left out.
if [ "$(id -u)" -eq 0 ]; then
  # First the check itself: with a development package that lacks the C++
  # library's files in its Depends it must stop at the C link.
  doctored=$work/doctored
  mkdir -p "$doctored"
  cp "${runtime[0]}" "${tool[0]}" "${provider[0]}" "$doctored/"
  dpkg-deb -R "${dev[0]}" "$doctored/unpacked"
  sed -i "s/^Depends: .*/Depends: libtamok-sign0 (= $version)/" "$doctored/unpacked/DEBIAN/control"
  dpkg-deb --root-owner-group -Zgzip -z1 -b "$doctored/unpacked" "$doctored/$(basename "${dev[0]}")" >/dev/null
  rm -rf "$doctored/unpacked"
  if "$src/tests/package/bare_root_test.sh" "$doctored" >/dev/null 2>"$work/doctored.log"; then
    fail "the gcc+pkgconf root check passed a libtamok-sign-dev that depends only on libtamok-sign0"
  fi
  grep -q 'cannot find -lstdc++' "$work/doctored.log" ||
    { cat "$work/doctored.log" >&2; fail "the gcc+pkgconf root check failed otherwise than at -lstdc++ without libstdc++-dev"; }
  bare=$("$src/tests/package/bare_root_test.sh" "$dir") || fail "the gcc+pkgconf root check failed"
  bare="; ${bare#bare root: }; without libstdc++-dev in the Depends the link stops at -lstdc++"
elif [ "${CI:-}" = true ]; then
  fail "the gcc+pkgconf root check needs root (debootstrap, chroot)"
else
  bare="; LEFT OUT (needs root): the packages in a root with only gcc and pkgconf"
fi
echo "package test: 4 packages of version $version; C (static, shared, any set) and C++ consumers, the tool and the OpenSSL provider ran$bare"
