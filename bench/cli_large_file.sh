#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# tamok-sign on a large file against one SM3 pass of OpenSSL over the same
# file, in the same run: signing and verifying stream the file through the
# hash once, so each should take about as long as `openssl dgst -sm3`
# (goal: at most 1.3 times). Also reports the peak resident memory.
#
#   bench/cli_large_file.sh [BUILD_DIR] [MIB]
#
# BUILD_DIR defaults to build/release (configured and built), MIB to 256.
# Times are the best of three runs, with the file in the page cache.
set -euo pipefail

build=${1:-build/release}
mib=${2:-256}
tool=$build/cli/tamok-sign
peak=$build/tests/cli/peak_rss
for f in "$tool" "$peak"; do
  [ -x "$f" ] || { echo "missing $f: build the release preset first" >&2; exit 2; }
done
command -v openssl >/dev/null || { echo "openssl not found" >&2; exit 2; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
head -c $((mib * 1024 * 1024)) /dev/urandom >"$dir/msg"
cat "$dir/msg" >/dev/null

# best_of_3 CMD...: prints the shortest wall time of three runs, in seconds.
best_of_3() {
  local best="" t
  for _ in 1 2 3; do
    t=$( { TIMEFORMAT=%R; time "$@" >/dev/null 2>&1; } 2>&1 )
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

# peak_kib CMD...: the command's peak resident memory in KiB.
peak_kib() { "$peak" 1000000000 "$@" 2>&1 >/dev/null | sed -n 's/^peak RSS: \([0-9]*\) KiB$/\1/p'; }

echo "file: $mib MiB, $(nproc) cores, $(openssl version | cut -d' ' -f1-2)"
ref=$(best_of_3 openssl dgst -sm3 "$dir/msg")
printf '%-26s %7s s\n' "openssl dgst -sm3" "$ref"
for set in A B C; do
  "$tool" keygen -f -S "$set" -p "$dir/k.pub" -s "$dir/k.key"
  "$tool" sign -s "$dir/k.key" -o "$dir/msg.sig" "$dir/msg"
  for op in sign verify; do
    if [ "$op" = sign ]; then
      cmd=("$tool" sign -s "$dir/k.key" -o "$dir/msg.sig" "$dir/msg")
    else
      cmd=("$tool" verify -q -p "$dir/k.pub" -x "$dir/msg.sig" "$dir/msg")
    fi
    t=$(best_of_3 "${cmd[@]}")
    printf '%-26s %7s s  %5.2fx  peak RSS %s KiB\n' "tamok-sign $op (set $set)" "$t" \
      "$(awk -v a="$t" -v b="$ref" 'BEGIN { print a / b }')" "$(peak_kib "${cmd[@]}")"
  done
done
