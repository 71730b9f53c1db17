#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# Constant-time check across compilers and optimisation levels.
#
#   tests/ct/matrix.sh                      the whole matrix: gcc -O0 -O1 -O2 -O3 -Os,
#                                           clang -O0 -O1 -O2 -O3
#   tests/ct/matrix.sh gcc:-O2 clang:-O1    only these cells
#
# Each cell is a build of its own, build/ct-matrix/<compiler><level>, of the
# check programs only (tests/ct) with TAMOK_CT_OPT=<level>, warnings as errors.
# The script makes sure that every compile command of the check ends in that
# level, runs the check of sets A, B, C and the checker's self-tests under
# memcheck (each set with the kernels the CPU dispatches to and with the
# portable ones), the SIMD kernels by instruction trace (ct_trace: every
# kernel, and its planted leaks), and prints a table of verdicts (clean, leak-branch, leak-address,
# error) with the build and run times, and for each leak the innermost frame
# of memcheck's first report (the full reports are in the cell's log). Exit status 0 if every set is clean,
# every self-test gave its expected verdict and the trace found the planted leaks and no other.
#
# Environment: JOBS (default: nproc, at most 6), BUILD_ROOT (default build/ct-matrix).
set -euo pipefail
cd "$(dirname "$0")/../.."

jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -gt 6 ] && jobs=6
root=${BUILD_ROOT:-build/ct-matrix}

if [ $# -eq 0 ]; then
  set -- gcc:-O0 gcc:-O1 gcc:-O2 gcc:-O3 gcc:-Os clang:-O0 clang:-O1 clang:-O2 clang:-O3
fi

sets=(a b c)
targets=(ct_selftest ct_trace ct_key_file)
for s in "${sets[@]}"; do targets+=("ct_sign_$s"); done
# The tool's reading of a secret key file, where the tool is built (libsodium).
keyfile=0
if pkg-config --exists libsodium 2>/dev/null; then
  targets+=(ct_keyfile)
  keyfile=1
fi

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", b - a }'; }

rows=()
notes=()
ok=1
for cell in "$@"; do
  cc=${cell%%:*}
  opt=${cell#*:}
  case "$cc" in
    gcc) cxx=g++ ;;
    clang) cxx=clang++ ;;
    *) echo "matrix.sh: unknown compiler '$cc' in '$cell' (gcc or clang)" >&2; exit 2 ;;
  esac
  case "$opt" in
    -O0 | -O1 | -O2 | -O3 | -Os) ;;
    *) echo "matrix.sh: unknown level '$opt' in '$cell' (-O0 -O1 -O2 -O3 -Os)" >&2; exit 2 ;;
  esac
  dir="$root/$cc$opt"
  log="$dir.log"
  mkdir -p "$root"
  echo "== $cc $opt: $dir (log $log)"

  t0=$(now)
  # Release, so that the library code is compiled as in a release build apart
  # from the level, which TAMOK_CT_OPT puts last on each command line.
  if ! { cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
           -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
           -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DTAMOK_WERROR=ON -DTAMOK_CT_OPT="$opt" \
           -DTAMOK_BUILD_PROGRAMS=OFF -DTAMOK_BUILD_BENCHMARKS=OFF &&
         cmake --build "$dir" -j "$jobs" --target "${targets[@]}"; } >"$log" 2>&1; then
    echo "   build failed, see $log"
    rows+=("$cc $opt|build failed|||||")
    ok=0
    continue
  fi
  t1=$(now)

  # The level in force is the last -O of each command line of the check.
  n=0
  bad=()
  while IFS= read -r line; do
    n=$((n + 1))
    last=$(grep -o -- ' -O[0-9a-z]*' <<<"$line" | tail -1 | tr -d ' ')
    [ "$last" = "$opt" ] || bad+=("$(grep -o -- '-c [^"]*' <<<"$line")")
  done < <(grep '"command":' "$dir/compile_commands.json" | grep -- '-o tests/ct/')
  if [ "$n" -eq 0 ] || [ ${#bad[@]} -ne 0 ]; then
    echo "   $n compile commands of the check, not ending in $opt: ${bad[*]}"
    rows+=("$cc $opt|wrong level|||||")
    ok=0
    continue
  fi

  ctest --test-dir "$dir" -L ct -j "$jobs" -V >>"$log" 2>&1 || true
  t2=$(now)

  verdict() { # <program> [<mode>]
    local v
    v=$(grep -o "ct-check: $*: [a-z-]*$" "$log" | tail -1 | awk '{print $NF}' || true)
    echo "${v:-missing}"
  }
  seconds() { # <test name>: run time reported by ctest
    { grep -E "Test +#[0-9]+: $1 " "$log" || true; } | tail -1 | sed -E 's/.* ([0-9.]+) sec$/\1/' | awk '{printf "%.0f", $1}'
  }
  row="$cc $opt"
  for s in "${sets[@]}"; do
    v=$(verdict "ct_sign_$s")
    vp=$(verdict "ct_sign_$s portable")
    row+="|$v / $vp $(seconds "ct\\.sign_$s")s"
    [ "$v" = clean ] && [ "$vp" = clean ] || ok=0
    where=$(grep -o "ct-check: ct_sign_$s: first report at .*" "$log" | tail -1 | sed 's/.*first report at //' || true)
    [ -n "$where" ] && notes+=("$cc $opt, set ${s^^}: first report at $where")
  done
  if [ "$keyfile" = 1 ]; then
    kv=$(verdict ct_keyfile)
    [ "$kv" = clean ] || { ok=0; notes+=("$cc $opt: ct_keyfile $kv"); }
  fi
  sb=$(verdict ct_selftest branch)
  si=$(verdict ct_selftest index)
  sc=$(verdict ct_selftest clean)
  case "$sb" in leak-*) ;; *) ok=0 ;; esac
  case "$si" in leak-*) ;; *) ok=0 ;; esac
  [ "$sc" = clean ] || ok=0
  # The SIMD kernels by instruction trace: clean, and the planted leaks found
  # (skipped where ptrace is not permitted or the CPU has no AVX2).
  tk=$(verdict ct_trace kernels)
  tp=$(verdict ct_trace planted)
  case "$tk/$tp" in clean/leak | skipped/skipped) ;; *) ok=0 ;; esac
  row+="|$sb / $si / $sc|$tk / $tp|$(elapsed "$t0" "$t1")s|$(elapsed "$t1" "$t2")s"
  rows+=("$row")
  echo "   $row"
done

echo
table_row() { # fields separated by |
  local IFS='|'
  # shellcheck disable=SC2086
  set -- $1
  printf '%-10s %-18s %-18s %-18s %-38s %-16s %6s %6s\n' "$1" "${2:-}" "${3:-}" "${4:-}" "${5:-}" "${6:-}" "${7:-}" "${8:-}"
}
table_row "cell|set A|set B|set C|self-test branch / index / clean|trace / planted|build|check"
echo "(each set: dispatched kernels / portable kernels, and the run time of the first)"
for row in "${rows[@]}"; do table_row "$row"; done
if [ ${#notes[@]} -ne 0 ]; then
  echo
  printf '%s\n' "${notes[@]}"
fi
[ "$ok" = 1 ] && echo "matrix: every set clean, every self-test as expected" || echo "matrix: FAILED"
[ "$ok" = 1 ]
