#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# abi/check.sh write|compare BUILD_DIR
#
# The ABI of every shared library in BUILD_DIR (built with debugging
# information: ./dev.sh abi builds build/package for it), as libabigail's
# abidw describes it: the exported functions and variables and the types
# they reach through the public headers, without source locations.
#
#   write    stores it as the baseline abi/<library>.xml (./dev.sh abi-baseline)
#   compare  fails on any difference from the baseline other than added
#            functions and variables, unless the library's SONAME changed
#            (a new major version may break anything); also on a library
#            without a baseline, and on a baseline without its library
#   selftest compare against a doctored copy of the baseline (a symbol the
#            libraries lack, a library without its baseline, a baseline
#            without its library) must fail and name all three
#
# ABI_BASELINE (default: this folder) is where the baseline is read.
set -euo pipefail
mode=$1
build=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
baseline=${ABI_BASELINE:-$here}

if [ "$mode" = selftest ]; then
  copy=$(mktemp -d)
  trap 'rm -rf "$copy"' EXIT
  cp "$baseline"/*.xml "$copy"/
  sed -i "0,/<elf-symbol /s//<elf-symbol name='tamok_selftest_gone' type='func-type' binding='global-binding' visibility='default-visibility' is-defined='yes'\/>\n    &/" "$copy/libtamok_sign_b.xml"
  rm "$copy/libtamok_sign_a.xml"
  cp "$copy/libtamok_sign_c.xml" "$copy/libtamok_sign_gone.xml"
  if out=$(ABI_BASELINE=$copy "$0" compare "$build" 2>&1); then
    echo "abi selftest: the doctored baseline passed:"; echo "$out"; exit 1
  fi
  for want in "tamok_selftest_gone" "libtamok_sign_a has no baseline" "libtamok_sign_gone.xml has no library" \
              "libtamok_sign_c (libtamok_sign_c.so.0): compatible"; do
    grep -qF "$want" <<<"$out" || { echo "abi selftest: no '$want' in:"; echo "$out"; exit 1; }
  done
  echo "abi selftest: a removed symbol, a missing and a stray baseline are caught"
  exit 0
fi

describe() {  # describe LIBRARY OUT
  abidw --no-show-locs --no-comp-dir-path --no-corpus-path --drop-private-types \
        --headers-dir "$src/include/tamok" --headers-dir "$build/include/tamok" --out-file "$2" "$1"
}
soname() { sed -n "1s/.* soname='\([^']*\)'.*/\1/p" "$1"; }

libs=()
for f in "$build"/libtamok_*.so.*; do
  [ -L "$f" ] || libs+=("$f")
done
[ ${#libs[@]} -gt 0 ] || { echo "abi: no shared libraries in $build" >&2; exit 2; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
seen=()
for lib in "${libs[@]}"; do
  name=$(basename "$lib")
  name=${name%%.so*}
  seen+=("$name.xml")
  case $mode in
    write)
      describe "$lib" "$baseline/$name.xml"
      echo "abi: wrote $baseline/$name.xml ($(soname "$baseline/$name.xml"))" ;;
    compare)
      base=$baseline/$name.xml
      if [ ! -f "$base" ]; then
        echo "abi: $name has no baseline abi/$name.xml (./dev.sh abi-baseline writes it)"
        status=1
        continue
      fi
      describe "$lib" "$tmp/$name.xml"
      old=$(soname "$base") new=$(soname "$tmp/$name.xml")
      if abidiff --no-added-syms "$base" "$tmp/$name.xml" >"$tmp/$name.diff" 2>&1; then
        echo "abi: $name ($new): compatible with the baseline"
      elif [ "$old" != "$new" ]; then
        echo "abi: $name: SONAME $old became $new, so incompatible changes are allowed;" \
             "write the new baseline with ./dev.sh abi-baseline"
      else
        echo "abi: $name ($new): incompatible with the baseline abi/$name.xml:"
        sed 's/^/    /' "$tmp/$name.diff"
        status=1
      fi ;;
    *) echo "usage: abi/check.sh write|compare BUILD_DIR" >&2; exit 2 ;;
  esac
done
if [ "$mode" = compare ]; then
  for base in "$baseline"/*.xml; do
    [[ " ${seen[*]} " == *" $(basename "$base") "* ]] && continue
    echo "abi: abi/$(basename "$base") has no library in $build (a library was removed)"
    status=1
  done
fi
exit $status
